// node bench/issue_rows.mjs [BUILD_DIR] [ROWS]
// The host's own time per EXP Issue row: the real formiqa binary, headless, runs ROWS rows against
// the practice portal (contract lookup 0 ms) with row_gap 0 and the PDF option off. run(buildDir)
// answers { rows, notes, raw } for bench/run.mjs.
//
// contract_wait is 2000 ms, not 1: the practice portal builds the inner inputs of its two date
// pickers 400 and 2000 ms after the form has loaded, as the real portal's date components do
// late, so with a shorter wait every row stops at "Not created. Check: Invoice Date (no-field), …"
// before Create. The wait is a fixed pause and is taken off like the others.
//
// Arithmetic, per row: its span runs from its "Row N (…)…" log line to the next row's (the last
// row: to the "Finished" line), from the millisecond stamps of the snapshot's log. Within the span,
// time is "not ours" when it lies in
//   - a fixed pause of the run: the contract wait, from the contract lookup request (sent by the
//     Enter that starts the wait) for contract_wait ms; the 600 ms before each look for the
//     outcome, from 30 ms before the Create request (the click follows the step's answer by 30 ms,
//     inside that pause) but never past the row's end, one more 600 ms for every 600 ms the result
//     page took to load;
//   - or a portal answer: from the start of a request to the end of its response as the browser
//     saw it (page loads, the lookup, Create and its redirect, style and scripts).
// Host time = span − length of the union of those intervals: DevTools round trips, the page
// script's steps, the host's bookkeeping (job file, result CSV, log, pushes) and the browser's
// parsing and drawing of the portal's pages, i.e. everything the program could make faster.
import { pathToFileURL } from 'node:url';
import { TOOLS, answerTimes, coveredWithin, median, runSheetJob } from './sheet_session.mjs';

const CONTRACT_WAIT = 2000;
const CLICK_DELAY = 30;
const LOOK_PAUSE = 600;
const TARGET_MS = 100;
const HEAD = ['Sl', 'Buyer', 'Master LC/Contract No', 'EXP Importer Desc', 'Commodity Code', 'Incoterm',
  'Country', 'Unit', 'Quantity', 'Invoice No', 'Invoice Date', 'Invoice Amount', 'CMT', 'Frieght',
  'Insurance', 'Other Charges', 'Carrier', 'Destination Port', 'Transport Doc Type', 'Transport Doc No',
  'Transport Doc Date', 'Port of Shipment', 'Sector', 'Signatory', 'Remarks'];

function sheetRow(n) {
  const day = String(1 + (n % 28)).padStart(2, '0');
  return [String(n), `Buyer ${n}`, `LC-${5000 + n}`, `Importer ${n}, "Hamburg"`, '62034200', 'FOB', 'DE', 'PCS',
    String(100 * n), `KTR-2026-${n}`, `${day}/11/2026`, `${1000 + n}.50`, '12', '3', '1', '0', `MV Sea ${n}`,
    'Hamburg', 'BL', `BL-${n}`, `${day}/12/2026`, '301', '01', 'S01', n % 2 ? '' : `Remark ${n}`];
}

// Runs `rowCount` rows of the EXP Issue tool (PDF option off) on a practice portal started with
// `portalArgs`, with the `filler` configuration. Answers the final state, every portal request the
// window made as [start, end] in ms since the epoch, the contract lookups' starts, the Create
// requests (with the load of the page they led to) and each row's span [from, to] from the log.
export async function runIssueJob({ buildDir = 'build', rowCount = 25, portalArgs = [], filler = {} }) {
  const rows = [HEAD, ...Array.from({ length: rowCount }, (_, i) => sheetRow(i + 1))];
  const { state, requests, loads, spans } = await runSheetJob({
    buildDir, tool: TOOLS.issue, rows, portalArgs, config: { filler: { header_rows: 1, ...filler } },
    prepare: async (call) => {
      if ((await call('issueOpt', { pdf: false })) !== true) throw new Error('issueOpt refused');
    },
  });
  const posts = requests.filter((r) => r.method === 'POST');
  const lookups = posts.filter((r) => r.url.includes('wwv_flow.ajax')).map((r) => r.start);
  const creates = posts
    .filter((r) => r.url.includes('wwv_flow.accept') && /p_request=CREATE\b/.test(r.postData))
    .map((r) => ({ start: r.start, loaded: loads.find((t) => t > r.start) }));
  return { state, answers: answerTimes(requests), lookups, creates, spans };
}

// The host's own time per row: fixed pauses (wait_mode "fixed") and an instant lookup, so that
// what is neither a pause nor a portal answer is the program's work.
export async function run(buildDir = 'build', rowCount = 25) {
  const { state, answers, lookups, creates, spans } = await runIssueJob({
    buildDir, rowCount, portalArgs: ['--lookup-ms', '0'],
    filler: { contract_wait: CONTRACT_WAIT, row_gap: 0, wait_mode: 'fixed' },
  });
  const done = state.issue.rows.filter((r) => r.st === 'done').length;
  const perRow = [];
  for (let i = 0; i < rowCount; i++) {
    const [from, to] = spans[i];
    const inRow = (t) => t >= from && t < to;
    const pauses = [];
    const lookup = lookups.find(inRow);
    if (lookup !== undefined) pauses.push([lookup, lookup + CONTRACT_WAIT]);
    const create = creates.find((c) => inRow(c.start));
    let looks = 0;
    if (create) {
      looks = create.loaded ? Math.max(1, Math.ceil((create.loaded - create.start + CLICK_DELAY) / LOOK_PAUSE)) : 1;
      // The pause starts when the host has the step's answer, which the page sends about 30 ms
      // before the click; a slow start of the request can place it later, but it always ends
      // before the row does.
      const end = Math.min(create.start - CLICK_DELAY + LOOK_PAUSE * looks, to);
      pauses.push([end - LOOK_PAUSE * looks, end]);
    }
    const span = to - from;
    const waited = coveredWithin([...pauses, ...answers], from, to);
    perRow.push({
      span,
      pauses: coveredWithin(pauses, from, to),
      portal: coveredWithin(answers, from, to),
      host: span - waited,
      looks,
      lookup: lookup !== undefined,
      resultLoad: create?.loaded ? create.loaded - create.start : null,
    });
  }
  if (perRow.some((r) => !r.lookup || r.looks === 0)) {
    throw new Error('a row without its contract lookup or its Create request: ' + JSON.stringify(perRow));
  }
  // The first row also pays for first-time work (page caches, the first fill); it is left out.
  const measured = perRow.slice(1);
  const host = median(measured.map((r) => r.host));
  const result = {
    rows: rowCount,
    done,
    span: median(measured.map((r) => r.span)),
    portal: median(measured.map((r) => r.portal)),
    pauses: median(measured.map((r) => r.pauses)),
    host,
    hostMax: Math.max(...measured.map((r) => r.host)),
    firstRow: perRow[0],
    multiLook: measured.filter((r) => r.looks > 1).length,
    resultLoad: median(measured.filter((r) => r.resultLoad !== null).map((r) => r.resultLoad)),
    perRow,
  };
  return {
    rows: [[`Host time per issue row (${rowCount} rows on the practice portal, lookup 0 ms, row_gap 0)`,
      `${host.toFixed(0)} ms`, `≤ ${TARGET_MS} ms`,
      `${(host / TARGET_MS * 100).toFixed(0)} % of target: ${host <= TARGET_MS ? 'within' : 'OVER'}`]],
    notes: [
      `Issue row: median over rows 2–${rowCount} (${done}/${rowCount} created) of the row's span ` +
      `${result.span.toFixed(0)} ms less the time covered by fixed pauses (${result.pauses.toFixed(0)} ms: ` +
      `contract_wait ${CONTRACT_WAIT}, 600 ms before each look for the outcome with the 30 ms click delay ` +
      `inside it; ${result.multiLook} rows needed a second look) or by portal answers (${result.portal.toFixed(0)} ms ` +
      `as the browser saw them; the two overlap, so the union is taken): ${host.toFixed(0)} ms of host and ` +
      `page work (max ${result.hostMax.toFixed(0)} ms; first row ${result.firstRow.host.toFixed(0)} ms). ` +
      `contract_wait is ${CONTRACT_WAIT} ms because the portal's date pickers appear 2 s after the form loads; ` +
      `with 1 ms every row ends "Not created" before Create.`,
    ],
    raw: result,
  };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  run(process.argv[2] || 'build', Number(process.argv[3]) || 25).then((r) => {
    console.log(r.rows.map((row) => row.join('  ')).join('\n'));
    console.log(r.notes.join('\n'));
    console.log(JSON.stringify(r.raw.perRow));
  }).catch((error) => {
    console.error(`bench: ${error.stack || error.message}`);
    process.exitCode = 1;
  });
}
