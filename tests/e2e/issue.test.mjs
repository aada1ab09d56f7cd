// The EXP Issue tool with the real binary against the practice portal: a spreadsheet's rows become
// EXPs on the portal, with the result CSV, the PDFs, Stop, an expired session and a killed program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until } from './harness.mjs';
import { ISSUE_HEAD, ISSUE_FIELDS as FIELDS, issueRow as sheetRow, writeBook, readBook } from './sheets.mjs';

// The portal's contract lookup takes 300 ms and its slowest date box is built 2 s after the page
// loads; the filler waits 2.2 s after entering the contract.
const filler = { contract_wait: 2200, result_wait: 8000, row_gap: 50 };
let portal;
let app;

async function load(rows, name) {
  const file = path.join(app.folder, name);
  await writeBook(file, ISSUE_HEAD, rows);
  assert.equal(await app.call('loadRows', { rows: await readBook(file, ISSUE_HEAD.length), src: name }), true);
}

const state = () => app.state();
const created = async () => (await portal.admin('/admin/state', 'GET')).created;

const startRun = (command, args) => app.startRun(command, args, 'issue');
const runEnded = () => app.runEnded(120000);
const runToEnd = (command, args) => app.runToEnd(command, args, 'issue', 120000);

function writeConfig(values) {
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify({ filler: { ...filler, ...values } }));
}

// Signs in on the login page in the window and opens the EXP Issue form of the new session, as
// the clerk does through the portal's menu.
async function openForm() {
  let session = (await state()).page.session;
  if ((await state()).page.isLogin) {
    await signIn(app.page);
    session = app.page.url().match(/f\?p=112:1:(\d+)/)[1];
  }
  await app.page.goto(`${portal.origin}/ords/f?p=112:419:${session}`);
  await until('the form report', async () => {
    const s = await state();
    return s.page.hasForm && s.page.session === session && s.formUrl;
  });
}

function logs(s) {
  return s.logs.map((l) => l.msg);
}

before(async () => {
  portal = await startPortal(['--lookup-ms', '300']);
  app = await startFormiqa(portal.url);
  fs.mkdirSync(app.dataDir, { recursive: true });
  writeConfig({});
  await app.send('openTool', { tool: 'issue' });
  await app.page.waitForSelector('#P101_PASSWORD');
  await openForm();
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

test('a test fill, then Start: the sheet becomes EXPs with the result file and the PDFs', async () => {
  const rows = [sheetRow(1, 'LC-1001'), sheetRow(2, 'LC-1002'), sheetRow(3, ''), sheetRow(4, 'LC-EXPIRED'),
    sheetRow(5, 'LC-1005'), sheetRow(6, 'LC-NOT-MINE')];
  await load(rows, 'November book.xlsx');

  let s = await runToEnd('issueTest');
  assert.equal((await created()).length, 0);
  assert.equal(s.issue.rows[0].st, '', JSON.stringify(s.issue.rows[0]));
  assert.equal(s.issue.rows[0].msg, 'Test fill finished — form NOT created, check the portal');
  assert.equal(await app.page.inputValue('#P419_INVOICE_NO'), 'KTR-2026-1'); // left filled for the clerk

  s = await runToEnd('issueStart');
  const exps = await created();
  assert.deepEqual(exps.map((e) => e.contract), ['LC-1001', 'LC-1002', 'LC-1005']);
  for (const [i, exp] of exps.entries()) {
    const row = rows[[0, 1, 4][i]];
    for (const [col, label] of FIELDS) assert.equal(exp.fields[label], row[col], `${exp.contract} ${label}`);
  }
  const statuses = s.issue.rows.map((r) => [r.st, r.exp, r.msg]);
  assert.deepEqual(statuses.map((r) => r[0]), ['done', 'done', 'failed', 'failed', 'done', 'failed']);
  assert.deepEqual([0, 1, 4].map((i) => statuses[i][1]), exps.map((e) => e.exp));
  assert.equal(statuses[2][2], 'Not created. Check: Contract No (empty)');
  assert.match(statuses[3][2], /^No EXP No after Create: [\s\S]*Master LC\/Contract LC-EXPIRED has expired\./);
  assert.equal(statuses[5][2], 'No EXP No after Create: Contract is not valid for this exporter');
  assert.match(logs(s).at(-1), /^Finished: 3 EXP created this run\. Total 3\/6\. /);

  // Each failed row left the page as the portal showed it: a picture and the page's text.
  const evidence = path.join(app.folder, 'out', 'Results', 'evidence');
  assert.deepEqual(fs.readdirSync(evidence).sort(), [3, 4, 6].flatMap((n) =>
    [`November book_with_EXP_No_row${n}.png`, `November book_with_EXP_No_row${n}.txt`]));
  const picture = fs.readFileSync(path.join(evidence, 'November book_with_EXP_No_row4.png'));
  assert.equal(picture.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n');
  assert.ok(picture.length > 2000, 'a real picture of the page');
  assert.match(fs.readFileSync(path.join(evidence, 'November book_with_EXP_No_row4.txt'), 'utf8'),
    /Master LC\/Contract LC-EXPIRED has expired\./);
  assert.ok(logs(s).includes('Row 4: what the portal showed is saved in the Results folder: ' +
    'evidence/November book_with_EXP_No_row4.png and November book_with_EXP_No_row4.txt'));

  const csv = fs.readFileSync(path.join(app.folder, 'out', 'Results', 'November book_with_EXP_No.csv'), 'utf8');
  assert.ok(csv.startsWith('\uFEFF'));
  const lines = csv.slice(1).split('\r\n');
  const head = lines[0].split(',');
  const expCol = head.indexOf('EXP No');
  const statusCol = head.indexOf('Status');
  assert.ok(expCol >= 0 && statusCol >= 0, lines[0]);
  assert.ok(lines[1].endsWith(`,${exps[0].exp},Done`), lines[1]);
  assert.ok(lines[3].includes('Contract No (empty)'), lines[3]);

  const pdfs = fs.readdirSync(path.join(app.folder, 'out', 'PDF')).sort();
  assert.deepEqual(pdfs, exps.map((e) => `EXP_${e.serial.padStart(6, '0')}_${e.year}_${e.invoice}.pdf`).sort());
  const first = fs.readFileSync(path.join(app.folder, 'out', 'PDF', pdfs[0]));
  assert.equal(first.subarray(0, 5).toString(), '%PDF-');
});

test('Stop during the fill leaves the row pending; Start goes on from it', async () => {
  await load([sheetRow(7, 'LC-1007'), sheetRow(8, 'LC-1008')], 'stop.xlsx');
  // The contract lookup gets no answer until the Stop, so the run stops inside the fill however slow
  // the machine; contract_wait only bounds the wait for it.
  writeConfig({ contract_wait: 20000 });
  const holdLookup = new URLSearchParams({ kind: 'hang', target: 'process:LOAD_CONTRACT', match: 'LC-1007' });
  await portal.admin('/admin/fault?' + holdLookup);
  const before = (await created()).length;
  await startRun('issueStart');
  await until('the contract typed in', async () => (await app.page.inputValue('#P419_TOS_NO')) === 'LC-1007');
  await app.call('stop');
  await portal.admin('/admin/faults-clear');
  let s = await runEnded();
  assert.equal(s.issue.rows[0].st, 'pending');
  assert.equal(s.issue.rows[0].msg, 'Stopped (before Create)');
  assert.equal((await created()).length, before);

  writeConfig({});
  s = await runToEnd('issueStart');
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done']);
  assert.equal((await created()).length, before + 2);
});

test('a session expired between rows makes the row pending; Start after logging in continues', async () => {
  await load([sheetRow(1, 'LC-2001'), sheetRow(2, 'LC-2002')], 'expiry.xlsx');
  writeConfig({ row_gap: 3000 });
  await startRun('issueStart');
  await until('row 1 and its PDF done', async () => (await state()).issue.rows[0].pdf !== '', 60000);
  await portal.admin('/admin/expire?all=1');
  let s = await runEnded();
  assert.equal(s.issue.rows[1].st, 'pending');
  assert.equal(s.issue.rows[1].msg,
    'Portal session expired — log in on the portal, then press Start to continue from this row');
  assert.equal(s.issue.idx, 1);

  writeConfig({});
  await until('the login page', async () => (await state()).page.isLogin);
  await openForm();
  s = await runToEnd('issueStart');
  assert.equal(s.issue.rows[1].st, 'done');
  assert.deepEqual((await created()).filter((e) => e.contract.startsWith('LC-20')).map((e) => e.contract),
    ['LC-2001', 'LC-2002']);
});

// The result CSV as rows of cells, its heading row first (no cell of these sheets holds a line end).
function readResultCSV(name) {
  const text = fs.readFileSync(path.join(app.folder, 'out', 'Results', name), 'utf8').replace(/^\uFEFF/, '');
  return text.split('\r\n').filter((line) => line).map((line) => {
    const cells = [];
    line.replace(/(?:^|,)(?:"((?:[^"]|"")*)"|([^,]*))/g, (_, quoted, bare) => {
      cells.push(quoted !== undefined ? quoted.replace(/""/g, '"') : bare);
    });
    return cells;
  });
}

test('rows loaded again never create twice: the same sheet, its result file, a repeated row, and Create again', async () => {
  const rows = [sheetRow(1, 'LC-5001'), sheetRow(2, 'LC-5002'), sheetRow(3, 'LC-5003')];
  await load(rows, 'again.xlsx');
  // Row 2's Create gets no answer: its outcome is not seen, and the row is unverified.
  writeConfig({ result_wait: 3000 });
  await portal.admin('/admin/fault?' + new URLSearchParams({ kind: 'hang', target: 'submit:419', match: 'LC-5002' }));
  let s = await runToEnd('issueStart');
  await portal.admin('/admin/faults-clear');
  writeConfig({});
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'unverified', 'done']);
  const contracts = async () => (await created()).map((e) => e.contract).filter((c) => c.startsWith('LC-50'));
  const madeFirst = await contracts();
  assert.deepEqual(madeFirst.filter((c) => c !== 'LC-5002'), ['LC-5001', 'LC-5003']);
  const expOf = Object.fromEntries((await created()).map((e) => [e.contract, e.exp]));

  const expectKnown = (state, what) => {
    assert.deepEqual(state.issue.rows.map((r) => r.st), ['done', 'unverified', 'done'], what);
    assert.deepEqual([0, 2].map((i) => state.issue.rows[i].exp), [expOf['LC-5001'], expOf['LC-5003']], what);
  };
  // The same sheet again, then its result file: the ledger marks the rows before any Start.
  await load(rows, 'again.xlsx');
  s = await state();
  expectKnown(s, 'the same sheet');
  assert.match(s.issue.rows[0].msg, new RegExp(`^Created on \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d — EXP No ${expOf['LC-5001']}$`));
  await runToEnd('issueStart');
  const result = readResultCSV('again_with_EXP_No.csv');
  assert.equal(await app.call('loadRows', { rows: result, src: 'again_with_EXP_No.csv' }), true);
  s = await runToEnd('issueStart');
  expectKnown(s, 'its result file');
  assert.deepEqual(await contracts(), madeFirst, 'no Create pressed for any of them');

  // A sheet that names one shipment twice: the second row is held until the clerk releases it.
  await load([sheetRow(4, 'LC-5004'), sheetRow(4, 'LC-5004')], 'repeat.xlsx');
  s = await state();
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['', 'held']);
  assert.match(s.issue.rows[1].msg, /^Same contract and invoice as row 1/);
  s = await runToEnd('issueStart');
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'held']);
  assert.equal(await app.call('issueRelease', { i: 1 }), true);
  s = await runToEnd('issueStart');
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done']);

  // Create again: a second EXP for a row that has one, at the clerk's word only.
  assert.equal(await app.call('issueCreateAgain', { i: 0 }), true);
  s = await runToEnd('issueStart');
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done']);
  const made = (await contracts()).filter((c) => c === 'LC-5004');
  assert.equal(made.length, 3, 'the repeated row, released, and the row created again');
  await load([sheetRow(4, 'LC-5004'), sheetRow(4, 'LC-5004'), sheetRow(4, 'LC-5004')], 'repeat.xlsx');
  assert.deepEqual((await state()).issue.rows.map((r) => r.st), ['done', 'done', 'held'],
    'one row for each EXP not released, the third a repeat');
});

test('killed mid-run, started again: the job comes back and Start finishes it without doubles', async () => {
  await load([sheetRow(1, 'LC-3001'), sheetRow(2, 'LC-3002'), sheetRow(3, 'LC-3003')], 'killed.xlsx');
  await startRun('issueStart');
  await until('row 2 running', async () => (await state()).issue.rows[1].st === 'running', 60000);
  await app.kill();

  app = await startFormiqa(portal.url, {}, app.folder);
  let s = await state();
  assert.equal(s.issue.rows[0].st, 'done');
  assert.equal(s.issue.rows[1].st, '');

  await app.send('openTool', { tool: 'issue' });
  await until('a portal page', async () => (await state()).page.portal);
  await openForm();
  s = await runToEnd('issueStart');
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done', 'done']);
  const exps = await created();
  const times = (contract) => exps.filter((e) => e.contract === contract).length;
  for (const contract of ['LC-3001', 'LC-3002', 'LC-3003']) assert.equal(times(contract), 1, contract);
});

// Keeps every Notification the window's portal pages make in the tab's session storage, so the
// count survives the run's page loads and the test's reload.
function countNotices() {
  const Shown = window.Notification;
  if (!Shown) return;
  window.Notification = class extends Shown {
    constructor(title, options = {}) {
      super(title, options);
      const seen = JSON.parse(sessionStorage.getItem('test-notices') || '[]');
      seen.push([title, options.body]);
      sessionStorage.setItem('test-notices', JSON.stringify(seen));
    }
  };
}

const notices = () => app.page.evaluate(() => JSON.parse(sessionStorage.getItem('test-notices') || '[]'));
// The progress block of the EXP Issue tab as the clerk sees it.
const progress = () => app.page.evaluate(() => {
  const bar = document.querySelector('#xp-body .xp-run progress');
  return bar && { value: bar.value, max: bar.max, state: document.querySelector('#xp-body .xp-run-head b').textContent,
    counts: document.querySelector('#xp-body .xp-run-counts').textContent };
});

test('a run of over a minute: the bar moves to its end and the notice is asked for once; a short run asks none', async () => {
  await app.world.everyDocument(countNotices);   // the page script's world, where it asks for the notice
  await openForm();
  assert.equal(await app.page.evaluate(() => Notification.permission), 'granted', 'on the portal, without asking');

  await load([sheetRow(1, 'LC-4001')], 'short.xlsx');
  writeConfig({});
  await runToEnd('issueStart');
  await until('the end of the short run in the panel', async () => (await progress())?.state === 'Finished');
  assert.deepEqual(await notices(), [], 'a run of a few seconds');

  await load([sheetRow(1, 'LC-4101'), sheetRow(2, 'LC-4102'), sheetRow(3, 'LC-4103')], 'long.xlsx');
  writeConfig({ row_gap: 30000 });
  await startRun('issueStart');
  // The short run's block stays until the panel draws the first push after Start.
  assert.deepEqual(await until('row 1 counted', async () => {
    const p = await progress();
    return p?.value === 1 && p.max === 3 && p;
  }, 60000), { value: 1, max: 3, state: 'Working', counts: '1 created · 2 left' });
  await runEnded();
  assert.deepEqual(await until('the end state in the panel', async () => {
    const p = await progress();
    return p?.state === 'Finished' && p;
  }), { value: 3, max: 3, state: 'Finished', counts: '3 created' });
  // The host asks for the notice before it pushes the end state, so by now it has been shown.
  const shown = await notices();
  assert.equal(shown.length, 1, JSON.stringify(shown));
  assert.equal(shown[0][0], 'EXP Issue finished: 3 created');
  assert.match(shown[0][1], /^3 of 3 rows in [12] min\.$/);
  assert.match(app.logText(), /issue run finished after \d+ s: the portal page is asked for its notice/);

  await app.page.reload();
  await until('the end state after a reload', async () => (await progress())?.state === 'Finished');
  await app.call('issueGoto', { i: 0 }); // a later push, drawn once the navigator shows row 1
  await until('the push drawn', () => app.page.$eval('#xp-body .xp-nav span', (s) => s.textContent === 'Row 1 of 3'));
  assert.equal((await notices()).length, 1, 'neither the reload nor a later push asks again');

  // Another origin of the same address gets no permission.
  const other = await app.page.context().newPage();
  try {
    await other.goto(portal.url.replace('127.0.0.1', 'localhost'));
    assert.equal(await other.evaluate(() => Notification.permission), 'default');
  } finally {
    await other.close();
  }
});
