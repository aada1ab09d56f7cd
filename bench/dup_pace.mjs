// node bench/dup_pace.mjs [BUILD_DIR] [ROWS]
// Duplicate Reporting rows per hour at the default settings (row_gap 1200) on a practice portal
// with realistic latencies (Search and Apply Changes answering after 800 ms, every date picker
// built 400 ms after its page loads): wait_mode "ready" beside "fixed", ROWS rows each, in one run.
// run(buildDir) answers { rows, notes, raw } for bench/run.mjs.
//
// A row's span runs from its "DUP row N: …" log line to the next row's (the last row: to the
// "DUP finished" line), so it holds the row_gap pause after it. The portal's own time in it is the
// union of its requests as the browser saw them (page 3's loads, Search, Apply Changes and their
// redirects). The pickers' build is no request and counts as ours, as in bench/issue_pace.mjs.
// Goals as for EXP Issue: a "ready" row's span ≤ 1.3 × (the portal's time + row_gap),
// and "ready" at least twice the rows per hour of "fixed". The first row is left out.
import { pathToFileURL } from 'node:url';
import { TOOLS, answerTimes, coveredWithin, median, runSheetJob } from './sheet_session.mjs';

// With --history N the practice account holds the EXPs with serials up to this one, N of them.
const LAST_EARLIER_SERIAL = 138584;
const PORTAL_ARGS = ['--submit-ms', '800', '--slow-date-ms', '400'];
const ROW_GAP = 1200;
const SPAN_GOAL = 1.3;
const SPEED_GOAL = 2;
const HEAD = ['ADSCODE', 'EXP Serial', 'EXP Year', 'Invoice Amount Confirmed By Customs',
  'CMT Amount Confirmed by Customs', 'Freight', 'Custom Office', 'Bill of Export Number',
  'Bill of Export Date', 'Shipment Date', 'Duplicate Date', 'Remarks'];

function sheetRow(n, rowCount, year) {
  const serial = String(LAST_EARLIER_SERIAL - rowCount + n);
  const day = String(1 + (n % 28)).padStart(2, '0');
  return ['2859', serial, year, `${12000 + n}.50`, String(1000 + n), '300', '301 - Chittagong Customs House',
    `C-${serial}`, `${day}/03/${year}`, `${day}/03/${year}`, `${day}/04/${year}`, 'Apply'];
}

async function measure(buildDir, rowCount, mode) {
  const year = String(new Date().getFullYear());
  const rows = [HEAD, ...Array.from({ length: rowCount }, (_, i) => sheetRow(i + 1, rowCount, year))];
  const { state, requests, spans } = await runSheetJob({
    buildDir, tool: TOOLS.dup, rows, portalArgs: [...PORTAL_ARGS, '--history', String(rowCount), '--year', year],
    config: { dup: { wait_mode: mode, row_gap: ROW_GAP } },
  });
  const answers = answerTimes(requests);
  const done = state.dup.rows.filter((r) => r.st === 'done').length;
  const perRow = spans.slice(1).map(([from, to]) => ({ span: to - from, portal: coveredWithin(answers, from, to) }));
  const total = spans.at(-1)[1] - spans[1][0];
  return {
    mode,
    done,
    rowsPerHour: (perRow.length * 3600000) / total,
    span: median(perRow.map((r) => r.span)),
    portal: median(perRow.map((r) => r.portal)),
    worstRatio: Math.max(...perRow.map((r) => r.span / (r.portal + ROW_GAP))),
    perRow,
  };
}

export async function run(buildDir = 'build', rowCount = 25) {
  const ready = await measure(buildDir, rowCount, 'ready');
  const fixed = await measure(buildDir, rowCount, 'fixed');
  const speedUp = ready.rowsPerHour / fixed.rowsPerHour;
  const ratio = ready.span / (ready.portal + ROW_GAP);
  const label = `${rowCount} rows, Search and Apply Changes 800 ms, pickers 400 ms, row_gap ${ROW_GAP}`;
  return {
    rows: [
      [`Duplicate Reporting rows per hour, "ready" beside "fixed" (${label})`,
        `${ready.rowsPerHour.toFixed(0)} / ${fixed.rowsPerHour.toFixed(0)}`, `≥ ${SPEED_GOAL}× "fixed"`,
        `${speedUp.toFixed(2)}×: ${speedUp >= SPEED_GOAL ? 'within' : 'OVER'}`],
      [`Duplicate Reporting row span p50 beside the portal's own time + row_gap ("ready" / "fixed")`,
        `${(ready.span / 1000).toFixed(2)} s / ${(fixed.span / 1000).toFixed(2)} s beside ` +
        `${((ready.portal + ROW_GAP) / 1000).toFixed(2)} s / ${((fixed.portal + ROW_GAP) / 1000).toFixed(2)} s`,
        `"ready" ≤ ${SPAN_GOAL}× (portal + row_gap)`,
        `${ratio.toFixed(2)}× (worst row ${ready.worstRatio.toFixed(2)}×): ${ratio <= SPAN_GOAL ? 'within' : 'OVER'}`],
    ],
    notes: [
      `Duplicate pace: rows 2–${rowCount} of each run (${ready.done}/${rowCount} saved "ready", ${fixed.done}/${rowCount} ` +
      `"fixed"); rows per hour from the time from row 2's start to the summary line; the portal's time is the union ` +
      `of its requests within the row as the browser saw them (p50 ${ready.portal.toFixed(0)} ms "ready", ` +
      `${fixed.portal.toFixed(0)} ms "fixed").`,
    ],
    raw: { ready, fixed },
  };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  run(process.argv[2] || 'build', Number(process.argv[3]) || 25).then((r) => {
    console.log(r.rows.map((row) => row.join('  ')).join('\n'));
    console.log(r.notes.join('\n'));
    console.log(JSON.stringify(r.raw.ready.perRow), JSON.stringify(r.raw.fixed.perRow));
  }).catch((error) => {
    console.error(`bench: ${error.stack || error.message}`);
    process.exitCode = 1;
  });
}
