// The EXP Duplicate tool with the real binary against the practice portal: a DUP sheet's rows are
// searched, filled and applied on page 3, with the portal's answers, retries, Stop and an expired
// session.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until } from './harness.mjs';
import { DUP_HEAD, dupRow, writeBook, readBook } from './sheets.mjs';
import { readWorkbook } from './workbook.mjs';

let portal;
let app;

async function load(rows, name) {
  const file = path.join(app.folder, name);
  // A title and a blank row above the headings.
  await writeBook(file, DUP_HEAD, rows, [['Duplicate reporting, March'], []]);
  assert.equal(await app.call('dupLoad', { rows: await readBook(file, DUP_HEAD.length), src: name }), true);
}

const state = () => app.state();
const saved = async () => (await portal.admin('/admin/state', 'GET')).saved;

function writeConfig(dup = {}) {
  fs.writeFileSync(path.join(app.dataDir, 'config.json'),
    JSON.stringify({ dup: { row_gap: 100, date_wait: 6000, ...dup } }));
}

const startRun = (command, args) => app.startRun(command, args, 'dup');
const runEnded = () => app.runEnded();
const runToEnd = (command, args) => app.runToEnd(command, args, 'dup');

async function openDupPage() {
  await app.send('openDupPage');
  await until('the Duplicate Reporting page', async () => {
    const s = await state();
    return s.page.hasDup && s.dupUrl;
  });
}

before(async () => {
  portal = await startPortal(['--slow-date-ms', '2500']);
  await portal.admin('/admin/seed-exp?ad=2859&serial=200001&year=2026&disabled=P3_CMT_CUSTOMS');
  await portal.admin('/admin/seed-exp?ad=2859&serial=200002&year=2026');
  await portal.admin('/admin/seed-exp?ad=2859&serial=200003&year=2026');
  app = await startFormiqa(portal.url);
  fs.mkdirSync(app.dataDir, { recursive: true });
  writeConfig();
  await app.send('openTool', { tool: 'dup' });
  await app.page.waitForSelector('#P101_PASSWORD');
  await signIn(app.page);
  await until('the session', async () => (await state()).page.session);
  await openDupPage();
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

test('a test fill, then Start: the portal holds the prepared values, skipped rows untouched', async () => {
  await load([dupRow('200001', 'APPLY'), dupRow('138583', ''), dupRow('999999', ' apply '),
    dupRow('138582', 'Apply', ['05/03/2026', '46096', '15-MAR-26'])], 'March DUP.xlsx');
  let s = await state();
  assert.deepEqual(s.dup.rows.map((r) => [r.key, r.st]), [
    ['2859-200001-2026', ''], ['2859-138583-2026', 'skip'], ['2859-999999-2026', ''], ['2859-138582-2026', '']]);

  s = await runToEnd('dupTest');
  assert.equal((await saved()).length, 0);
  assert.equal(s.dup.rows[0].st, '');
  assert.equal(s.dup.rows[0].msg,
    'Test fill finished — 7 fields filled, NOT saved. Check the portal · not on portal: CMT Amount Confirmed by Customs');

  s = await runToEnd('dupStart');
  assert.deepEqual(s.dup.rows.map((r) => r.st), ['done', 'skip', 'failed', 'done']);
  assert.match(s.dup.rows[0].msg, /^\(Duplicate reporting of EXP 0002859-200001-2026 saved\.\) · not on portal: CMT Amount Confirmed by Customs$/);
  assert.match(s.dup.rows[2].msg, /^EXP not found: [\s\S]*No EXP found for AD code 2859, serial 999999, year 2026\.$/);
  const reports = await saved();
  assert.deepEqual(reports.map((r) => r.serial.replace(/^0+/, '')), ['200001', '138582']);
  for (const report of reports) {
    assert.equal(report.ack, true);
    assert.equal(report.items.P3_AMOUNT_INV_CUSTOMS, '12345.50');
    assert.equal(report.items.P3_FRIEGHT, '300');
    assert.equal(report.items.P3_CUSOTM_CODE, '301');
    assert.equal(report.items.P3_EXPORT_BILL_NUMBER, 'C-' + report.serial.replace(/^0+/, ''));
    assert.equal(report.items.P3_EXPORT_BILL_DATE, '05/03/2026');
    assert.equal(report.items.P3_SHIP_DATE, '15/03/2026');
    assert.equal(report.items.P3_DUP_DATE, '15/03/2026');
  }
  assert.equal(reports[0].items.P3_CMT_CUSTOMS, undefined);  // disabled on the portal: not sent
  assert.equal(reports[1].items.P3_CMT_CUSTOMS, '1200');

  const csv = fs.readFileSync(path.join(app.folder, 'out', 'Results', 'March DUP_DUP_Result.csv'), 'utf8');
  const lines = csv.replace(/^\uFEFF/, '').split('\r\n');
  assert.ok(lines[0].endsWith(',DUP Status,Status'), lines[0]);
  assert.match(lines[1], /,Done,"?\(Duplicate reporting/);
  assert.ok(lines[2].endsWith(',Skipped,No APPLY in Remarks'), lines[2]);
  assert.match(lines[3], /,Failed,"EXP not found: /);

  // The workbook beside it: codes and serials as text, amounts as numbers, a real date as a date.
  const book = readWorkbook(path.join(app.folder, 'out', 'Results', 'March DUP_DUP_Result.xlsx'));
  const columns = [...DUP_HEAD, 'DUP Status', 'Status'];
  const rows = book.sheets.Results.rows;
  assert.deepEqual(rows[0].map((c) => c.v), columns);
  const cell = (r, name) => [rows[r][columns.indexOf(name)].t, rows[r][columns.indexOf(name)].v];
  assert.deepEqual(cell(4, 'ADSCODE'), ['s', '2859']);
  assert.deepEqual(cell(4, 'EXP Serial'), ['s', '138582']);
  assert.deepEqual(cell(4, 'Freight'), ['n', 300]);
  assert.deepEqual(cell(4, 'Invoice Amount Confirmed By Customs'), ['s', '12,345.50']);
  assert.deepEqual(cell(4, 'Bill of Export Date'), ['d', '05/03/2026']);
  assert.deepEqual(cell(1, 'Bill of Export Date'), ['s', '5-3-26'], 'not DD/MM/YYYY: kept as the sheet wrote it');
  assert.deepEqual([1, 2, 3].map((r) => [cell(r, 'DUP Status')[1], rows[r][columns.indexOf('DUP Status')].fill]),
    [['Done', 'FFC6EFCE'], ['Skipped', 'FFD9D9D9'], ['Failed', 'FFFFC7CE']]);
  const summary = Object.fromEntries(book.sheets.Summary.rows.map(([label, value]) => [label.v, value.v]));
  assert.deepEqual([summary.Applied, summary.Skipped, summary.Failed, summary.Pending], [2, 1, 1, 0]);
});

test('the portal refusing Apply Changes: an error box in place, an alert then a reload', async () => {
  writeConfig({ save_wait: 60000 });
  try {
    for (const [mode, message] of [
      ['error-in-place', /^Portal: (1 error has occurred\n)?Duplicate reporting of this EXP is locked by your AD branch\.$/],
      ['alert', /^Portal: This EXP is being changed by another user\. Try again later\.$/],
    ]) {
      await portal.admin('/admin/dup-mode?mode=' + mode);
      await load([dupRow('200002', '')], mode + '.xlsx');
      const startedAt = Date.now();
      const s = await runToEnd('dupStart');
      assert.equal(s.dup.rows[0].st, 'failed', mode);
      assert.match(s.dup.rows[0].msg, message);
      assert.ok(Date.now() - startedAt < 40000, `${mode}: failed early, not at the end of the save wait`);
      const evidence = path.join(app.folder, 'out', 'Results', 'evidence', `${mode}_DUP_Result_row1`);
      const picture = fs.readFileSync(evidence + '.png');
      assert.equal(picture.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n', mode);
      assert.match(fs.readFileSync(evidence + '.txt', 'utf8'), /^Page: /, mode);
      assert.ok(s.logs.some((l) => l.lvl === 'info' && l.msg ===
        `Row 1: what the portal showed is saved in the Results folder: evidence/${mode}_DUP_Result_row1.png and ${mode}_DUP_Result_row1.txt`), mode);
    }
    assert.equal((await saved()).filter((r) => r.serial.endsWith('200002')).length, 0);
  } finally {
    await portal.admin('/admin/dup-mode?mode=success');
    writeConfig();
  }
});

test('a date the portal takes too late is retried, then the row fails naming it', async () => {
  writeConfig({ date_wait: 1000 });  // the slow date box is built after 2.5 s, the others in time
  await load([dupRow('200003', '')], 'late date.xlsx');
  const s = await runToEnd('dupStart');
  assert.equal(s.dup.rows[0].st, 'failed');
  assert.equal(s.dup.rows[0].msg, 'Not applied. Check: Bill of Export Date: date not accepted (05/03/2026)');
  assert.equal(s.logs.filter((l) => l.msg.startsWith('Row 1: Not applied') && l.msg.endsWith('— retrying')).length, 2);
  writeConfig();
});

test('Stop during a fill leaves the row pending; an expired session makes the next row pending', async () => {
  await load([dupRow('200003', ''), dupRow('138584', '')], 'stop.xlsx');
  await startRun('dupStart');
  await until('the amount typed in', async () =>
    (await app.page.inputValue('#P3_AMOUNT_INV_CUSTOMS')) === '12345.50', 60000);
  await app.call('stop');
  let s = await runEnded();
  assert.equal(s.dup.rows[0].st, 'pending');
  assert.equal(s.dup.rows[0].msg, 'Stopped (before Apply)');

  writeConfig({ row_gap: 4000 });
  await startRun('dupStart');
  await until('row 1 saved', async () => (await state()).dup.rows[0].st === 'done', 90000);
  await portal.admin('/admin/expire?all=1');
  s = await runEnded();
  assert.equal(s.dup.rows[1].st, 'pending');
  assert.equal(s.dup.rows[1].msg,
    'Portal session expired — log in on the portal, then press Start to continue from this row');
  assert.equal(s.dup.idx, 1);
});
