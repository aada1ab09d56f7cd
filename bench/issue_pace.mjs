// node bench/issue_pace.mjs [BUILD_DIR] [ROWS]
// EXP Issue rows per hour at the default settings (contract_wait 3500, row_gap 1500, PDF option
// off) on a practice portal with realistic latencies (contract lookups of 600–1,500 ms, Create
// answering after 800 ms, every date picker built 400 ms after its page loads): wait_mode "ready"
// beside "fixed", ROWS rows each, in one run. run(buildDir) answers { rows, notes, raw } for
// bench/run.mjs.
//
// A row's span runs from its "Row N (…)…" log line to the next row's (the last row: to the
// "Finished" line), so it holds the row_gap pause after it. The portal's own time in it is the
// union of its requests as the browser saw them (page loads, the lookup, Create and its redirect).
// A picker's build is the portal's time too but no request, so it would count as ours: the
// practice portal's late picker (2 s, --slow-date-ms) is left to the end-to-end tests, and here
// the Transport Doc Date picker builds as soon as the others.
// Goals: a "ready" row's span ≤ 1.3 × (the portal's time + row_gap), and "ready" at least twice
// the rows per hour of "fixed". The first row also pays for first-time work and is left out.
import { pathToFileURL } from 'node:url';
import { runIssueJob } from './issue_rows.mjs';
import { coveredWithin, median } from './sheet_session.mjs';

const PORTAL_ARGS = ['--lookup-ms', '600-1500', '--submit-ms', '800', '--slow-date-ms', '400'];
const ROW_GAP = 1500;
const SPAN_GOAL = 1.3;
const SPEED_GOAL = 2;

async function measure(buildDir, rowCount, mode) {
  const { state, answers, spans } = await runIssueJob({
    buildDir, rowCount, portalArgs: PORTAL_ARGS, filler: { wait_mode: mode, row_gap: ROW_GAP },
  });
  const done = state.issue.rows.filter((r) => r.st === 'done').length;
  const perRow = spans.slice(1).map(([from, to]) => ({ span: to - from, portal: coveredWithin(answers, from, to) }));
  const total = spans.at(-1)[1] - spans[1][0];
  return {
    mode,
    done,
    rowsPerHour: (perRow.length * 3600000) / total,
    span: median(perRow.map((r) => r.span)),
    portal: median(perRow.map((r) => r.portal)),
    // Each row's span against its own portal time and the gap.
    worstRatio: Math.max(...perRow.map((r) => r.span / (r.portal + ROW_GAP))),
    perRow,
  };
}

export async function run(buildDir = 'build', rowCount = 25) {
  const ready = await measure(buildDir, rowCount, 'ready');
  const fixed = await measure(buildDir, rowCount, 'fixed');
  const speedUp = ready.rowsPerHour / fixed.rowsPerHour;
  const ratio = ready.span / (ready.portal + ROW_GAP);
  const label = `${rowCount} rows, lookups 600–1,500 ms, Create 800 ms, pickers 400 ms, contract_wait 3500, row_gap ${ROW_GAP}`;
  return {
    rows: [
      [`EXP Issue rows per hour, "ready" beside "fixed" (${label})`,
        `${ready.rowsPerHour.toFixed(0)} / ${fixed.rowsPerHour.toFixed(0)}`, `≥ ${SPEED_GOAL}× "fixed"`,
        `${speedUp.toFixed(2)}×: ${speedUp >= SPEED_GOAL ? 'within' : 'OVER'}`],
      [`EXP Issue row span p50 beside the portal's own time + row_gap ("ready" / "fixed")`,
        `${(ready.span / 1000).toFixed(2)} s / ${(fixed.span / 1000).toFixed(2)} s beside ` +
        `${((ready.portal + ROW_GAP) / 1000).toFixed(2)} s / ${((fixed.portal + ROW_GAP) / 1000).toFixed(2)} s`,
        `"ready" ≤ ${SPAN_GOAL}× (portal + row_gap)`,
        `${ratio.toFixed(2)}× (worst row ${ready.worstRatio.toFixed(2)}×): ${ratio <= SPAN_GOAL ? 'within' : 'OVER'}`],
    ],
    notes: [
      `Issue pace: rows 2–${rowCount} of each run (${ready.done}/${rowCount} created "ready", ${fixed.done}/${rowCount} ` +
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
