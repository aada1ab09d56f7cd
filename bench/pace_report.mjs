// The pace of a sheet tool's runs, "ready" beside "fixed", as bench/run.mjs's table rows.
//
// A row's span runs from its start line in the log to the next row's (the last row: to the summary
// line), so it holds the row_gap pause after it. The portal's own time in it is the union of its
// requests as the browser saw them. Goals: a "ready" row's span ≤ 1.3 × (the portal's time +
// row_gap), and "ready" at least twice the rows per hour of "fixed". The first row also pays for
// first-time work and is left out.
import { pathToFileURL } from 'node:url';
import { coveredWithin, median } from './sheet_session.mjs';

const SPAN_GOAL = 1.3;
const SPEED_GOAL = 2;

// One run's pace from its rows' spans and the portal's answers ([start, end] each).
export function paceOf({ mode, done, answers, spans, rowGap }) {
  const perRow = spans.slice(1).map(([from, to]) => ({ span: to - from, portal: coveredWithin(answers, from, to) }));
  const total = spans.at(-1)[1] - spans[1][0];
  return {
    mode,
    done,
    rowsPerHour: (perRow.length * 3600000) / total,
    span: median(perRow.map((r) => r.span)),
    portal: median(perRow.map((r) => r.portal)),
    // Each row's span against its own portal time and the gap.
    worstRatio: Math.max(...perRow.map((r) => r.span / (r.portal + rowGap))),
    perRow,
  };
}

// The table rows and the note for the `tool` ("EXP Issue"), whose rows end `doneWord` ("created").
export function paceReport({ tool, doneWord, label, rowCount, rowGap, ready, fixed }) {
  const speedUp = ready.rowsPerHour / fixed.rowsPerHour;
  const ratio = ready.span / (ready.portal + rowGap);
  const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
  return {
    rows: [
      [`${tool} rows per hour, "ready" beside "fixed" (${label})`,
        `${ready.rowsPerHour.toFixed(0)} / ${fixed.rowsPerHour.toFixed(0)}`, `≥ ${SPEED_GOAL}× "fixed"`,
        `${speedUp.toFixed(2)}×: ${speedUp >= SPEED_GOAL ? 'within' : 'OVER'}`],
      [`${tool} row span p50 beside the portal's own time + row_gap ("ready" / "fixed")`,
        `${seconds(ready.span)} / ${seconds(fixed.span)} beside ` +
        `${seconds(ready.portal + rowGap)} / ${seconds(fixed.portal + rowGap)}`,
        `"ready" ≤ ${SPAN_GOAL}× (portal + row_gap)`,
        `${ratio.toFixed(2)}× (worst row ${ready.worstRatio.toFixed(2)}×): ${ratio <= SPAN_GOAL ? 'within' : 'OVER'}`],
    ],
    notes: [
      `${tool} pace: rows 2–${rowCount} of each run (${ready.done}/${rowCount} ${doneWord} "ready", ` +
      `${fixed.done}/${rowCount} "fixed"); rows per hour from the time from row 2's start to the summary line; the ` +
      `portal's time is the union of its requests within the row as the browser saw them (p50 ` +
      `${ready.portal.toFixed(0)} ms "ready", ${fixed.portal.toFixed(0)} ms "fixed").`,
    ],
    raw: { ready, fixed },
  };
}

// `node bench/<pace>.mjs [BUILD_DIR] [ROWS]`: runs `run` and prints its rows, note and raw figures.
export function runWhenStarted(moduleUrl, run) {
  if (moduleUrl !== pathToFileURL(process.argv[1]).href) return;
  run(process.argv[2] || 'build', Number(process.argv[3]) || 25).then((r) => {
    console.log(r.rows.map((row) => row.join('  ')).join('\n'));
    console.log(r.notes.join('\n'));
    console.log(JSON.stringify(r.raw.ready.perRow), JSON.stringify(r.raw.fixed.perRow));
  }).catch((error) => {
    console.error(`bench: ${error.stack || error.message}`);
    process.exitCode = 1;
  });
}
