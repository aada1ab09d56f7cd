// node bench/issue_pace.mjs [BUILD_DIR] [ROWS]
// EXP Issue rows per hour at the default settings (contract_wait 3500, row_gap 1500, PDF option
// off) on a practice portal with realistic latencies (contract lookups of 600–1,500 ms, Create
// answering after 800 ms, every date picker built 400 ms after its page loads): wait_mode "ready"
// beside "fixed", ROWS rows each, in one run. run(buildDir) answers { rows, notes, raw } for
// bench/run.mjs; the measures and goals are those of bench/pace_report.mjs. The portal's time in
// a row: its page loads, the lookup, Create and its redirect.
//
// A picker's build is the portal's time too but no request, so it would count as ours: the
// practice portal's late picker (2 s, --slow-date-ms) is left to the end-to-end tests, and here
// the Transport Doc Date picker builds as soon as the others.
import { runIssueJob } from './issue_rows.mjs';
import { paceOf, paceReport, runWhenStarted } from './pace_report.mjs';

const PORTAL_ARGS = ['--lookup-ms', '600-1500', '--submit-ms', '800', '--slow-date-ms', '400'];
const ROW_GAP = 1500;

async function measure(buildDir, rowCount, mode) {
  const { state, answers, spans } = await runIssueJob({
    buildDir, rowCount, portalArgs: PORTAL_ARGS, filler: { wait_mode: mode, row_gap: ROW_GAP },
  });
  const done = state.issue.rows.filter((r) => r.st === 'done').length;
  return paceOf({ mode, done, answers, spans, rowGap: ROW_GAP });
}

export async function run(buildDir = 'build', rowCount = 25) {
  const ready = await measure(buildDir, rowCount, 'ready');
  const fixed = await measure(buildDir, rowCount, 'fixed');
  return paceReport({
    tool: 'EXP Issue', doneWord: 'created', rowCount, rowGap: ROW_GAP, ready, fixed,
    label: `${rowCount} rows, lookups 600–1,500 ms, Create 800 ms, pickers 400 ms, contract_wait 3500, row_gap ${ROW_GAP}`,
  });
}

runWhenStarted(import.meta.url, run);
