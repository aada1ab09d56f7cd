// node bench/dup_pace.mjs [BUILD_DIR] [ROWS]
// Duplicate Reporting rows per hour at the default settings (row_gap 1200) on a practice portal
// with realistic latencies (Search and Apply Changes answering after 800 ms, every date picker
// built 400 ms after its page loads): wait_mode "ready" beside "fixed", ROWS rows each, in one run.
// run(buildDir) answers { rows, notes, raw } for bench/run.mjs; the measures and goals are those
// of bench/pace_report.mjs. The portal's time in a row: page 3's loads, Search, Apply Changes and
// their redirects. The pickers' build is no request and counts as ours, as in bench/issue_pace.mjs.
import { TOOLS, answerTimes, runSheetJob } from './sheet_session.mjs';
import { paceOf, paceReport, runWhenStarted } from './pace_report.mjs';

// With --history N the practice account holds the EXPs with serials up to this one, N of them.
const LAST_EARLIER_SERIAL = 138584;
const PORTAL_ARGS = ['--submit-ms', '800', '--slow-date-ms', '400'];
const ROW_GAP = 1200;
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
  const done = state.dup.rows.filter((r) => r.st === 'done').length;
  return paceOf({ mode, done, answers: answerTimes(requests), spans, rowGap: ROW_GAP });
}

export async function run(buildDir = 'build', rowCount = 25) {
  const ready = await measure(buildDir, rowCount, 'ready');
  const fixed = await measure(buildDir, rowCount, 'fixed');
  return paceReport({
    tool: 'Duplicate Reporting', doneWord: 'saved', rowCount, rowGap: ROW_GAP, ready, fixed,
    label: `${rowCount} rows, Search and Apply Changes 800 ms, pickers 400 ms, row_gap ${ROW_GAP}`,
  });
}

runWhenStarted(import.meta.url, run);
