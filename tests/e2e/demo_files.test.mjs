// The demo's files (portal-sim/demo/) against the practice portal started as portal-sim/demo.sh
// starts it: every issue row becomes an EXP, the download lines fetch the account's PDFs and the
// duplicate sheet is saved for each of its EXPs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ExcelJS from 'exceljs';
import { startPortal, startFormiqa, signIn, until } from './harness.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const demoDir = path.join(repoRoot, 'portal-sim/demo');
const demoYear = fs.readFileSync(path.join(repoRoot, 'portal-sim/demo.sh'), 'utf8').match(/^demo_year=(\d{4})$/m)[1];

let portal;
let app;
let session;

const state = () => app.state();

// The sheet's rows as the side panel sends them: every cell as text, each row as wide as the widest.
async function sheetRows(file) {
  const book = new ExcelJS.Workbook();
  await book.xlsx.readFile(path.join(demoDir, file));
  const sheet = book.worksheets[0];
  const rows = [];
  sheet.eachRow({ includeEmpty: true }, (row) => {
    rows.push(Array.from({ length: sheet.columnCount }, (_, i) => row.getCell(i + 1).text));
  });
  return rows;
}

const runToEnd = (command, tool) => app.runToEnd(command, {}, tool);

// Opens a portal page as the clerk does from the menu; `known` is the snapshot member that
// tells the host has noted the page's address.
async function openPage(page, known) {
  await app.page.goto(`${portal.origin}/ords/f?p=112:${page}:${session}`);
  await until(`page ${page}`, async () => (await state())[known]);
}

before(async () => {
  // The demo's portal and Formiqa's own default waits, as a newcomer meets them.
  portal = await startPortal(['--year', demoYear]);
  app = await startFormiqa(portal.url);
  await app.send('openTool', { tool: 'issue' });
  await app.page.waitForSelector('#P101_PASSWORD');
  await signIn(app.page);
  session = app.page.url().match(/f\?p=112:1:(\d+)/)[1];
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

test('the portal holds the EXPs the download lines and the duplicate sheet name', async () => {
  const { seeded } = await portal.admin('/admin/state', 'GET');
  const held = seeded.map((e) => [e.ad, e.serial, e.year, e.invoice].join('\t'));
  const lines = fs.readFileSync(path.join(demoDir, 'EXP Download lines.txt'), 'utf8').trim().split('\n');
  assert.deepEqual(lines.slice(1), held);
  const dupKeys = (await sheetRows('EXP Duplicate sample.xlsx')).slice(3).map((r) => r.slice(0, 3).join('\t'));
  assert.deepEqual(dupKeys, seeded.map((e) => [e.ad, e.serial, e.year].join('\t')));
});

test('every row of the issue sample becomes an EXP', async () => {
  await openPage(419, 'formUrl');
  const rows = await sheetRows('EXP Issue sample.xlsx');
  assert.equal(await app.call('loadRows', { rows, src: 'EXP Issue sample.xlsx' }), true);
  const s = await runToEnd('issueStart', 'issue');
  assert.deepEqual(s.issue.rows.map((r) => r.st), rows.slice(1).map(() => 'done'), JSON.stringify(s.issue.rows));
  const { created } = await portal.admin('/admin/state', 'GET');
  assert.deepEqual(created.map((e) => e.contract), rows.slice(1).map((r) => r[2]));
});

test('the download lines fetch the account\'s PDFs, named by invoice number', async () => {
  const text = fs.readFileSync(path.join(demoDir, 'EXP Download lines.txt'), 'utf8');
  assert.deepEqual(await app.call('dlSet', { text }), { n: 3, bad: null });
  const s = await runToEnd('dlStart', 'dl');
  assert.deepEqual(s.dl.rows.map((r) => r.status), ['done', 'done', 'done'], JSON.stringify(s.dl.rows));
  const pdfs = fs.readdirSync(path.join(app.folder, 'out', 'PDF'));
  for (const serial of ['8582', '8583', '8584']) {
    assert.ok(pdfs.some((name) => name.includes(`KTR${demoYear}${serial}`)), pdfs.join(', '));
  }
});

test('the duplicate sample is saved on page 3 for each of its EXPs', async () => {
  await openPage(3, 'dupUrl');
  const rows = await sheetRows('EXP Duplicate sample.xlsx');
  await app.call('dupLoad', { rows, src: 'EXP Duplicate sample.xlsx' });
  const s = await runToEnd('dupStart', 'dup');
  assert.deepEqual(s.dup.rows.map((r) => r.st), ['done', 'done', 'done'], JSON.stringify(s.dup.rows));
  const { saved } = await portal.admin('/admin/state', 'GET');
  assert.deepEqual(saved.map((r) => r.serial.replace(/^0+/, '')), ['138582', '138583', '138584']);
});
