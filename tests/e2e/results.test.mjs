// Result files that keep every job, with the real binary against the practice portal: two pasted
// jobs each keep their own record of EXP numbers; a cell Excel would take for a formula is written
// guarded and typed as the clerk wrote it when its result file is loaded again; the workbook beside
// the CSV holds each cell typed as it means and loads back as the CSV does; EXPs of two AD codes
// with one serial and year each get a PDF of their own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, openIssueForm, until, workbookDir } from './harness.mjs';
import { ISSUE_HEAD, issueRow } from './sheets.mjs';
import { chooseFile } from './choose_file.mjs';
import { readWorkbook } from './workbook.mjs';

const REMARKS = ISSUE_HEAD.indexOf('Remarks');
const BUYER = ISSUE_HEAD.indexOf('Buyer');  // not typed into the portal
const PASTED = /^Pasted data \d{4}-\d\d-\d\d \d\d-\d\d-\d\d(?: \(\d+\))?_with_EXP_No\.csv$/;

let portal;
let app;
let page;
let results;

const state = () => app.state();
const created = async () => (await portal.admin('/admin/state', 'GET')).created;
const runToEnd = (command, args) => app.runToEnd(command, args, 'issue', 120000);
const resultFiles = () => (fs.existsSync(results) ? fs.readdirSync(results).filter((n) => n.endsWith('.csv')).sort() : []);
const readResult = (name) => fs.readFileSync(path.join(results, name), 'utf8');

// A row whose Remarks is a phone number, which Excel would take for a formula, and whose Buyer is
// another text Excel would misread.
function rowWithPhone(n, contract, buyer = 'Buyer ' + n) {
  const row = issueRow(n, contract);
  row[REMARKS] = `+880-1711-00000${n}`;
  row[BUYER] = buyer;
  return row;
}

// Rows as Excel copies them: tab-separated, a cell with a quote, tab or line break in quotes.
function copied(rows) {
  const cell = (text) => (/["\t\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text);
  return rows.map((row) => row.map(cell).join('\t')).join('\r\n');
}

// Pastes the rows with their heading into the side panel's paste box and loads them.
async function paste(rows) {
  const first = rows[0][0];
  await page.waitForSelector('#formiqa-panel #xp-paste', { state: 'attached' });
  await page.$eval('#formiqa-panel #xp-paste', (box) => { box.closest('details').open = true; });
  await page.fill('#formiqa-panel #xp-paste', copied([ISSUE_HEAD, ...rows]));
  await page.click('#formiqa-panel [data-a="loadPaste"]');
  await until('the pasted job', async () => {
    const job = (await state()).issue;
    return job?.src === 'Pasted data' && job.rows.length === rows.length && job.rows[0].sl === first &&
      job.rows.every((r) => r.st === '');
  });
}

before(async () => {
  portal = await startPortal(['--lookup-ms', '300']);
  app = await startFormiqa(portal.url);
  page = app.page;
  results = path.join(app.folder, 'out', 'Results');
  fs.mkdirSync(app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, 'config.json'),
    JSON.stringify({ filler: { contract_wait: 2200, result_wait: 8000, row_gap: 50 } }));
  await openIssueForm(app, portal);
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

let firstJob; // the first pasted job's result file: row 1 created, row 2 left for later
let firstExp;

test('two pasted jobs one after the other: each keeps its own result file with its EXP numbers', async () => {
  await paste([rowWithPhone(1, 'LC-4001', '=1+1'), rowWithPhone(2, 'LC-4002', '000028597770012026')]);
  let s = await runToEnd('issueStart', { count: 1 });
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', '']);
  firstExp = s.issue.rows[0].exp;
  assert.equal(resultFiles().length, 1);
  [firstJob] = resultFiles();
  assert.match(firstJob, PASTED);
  const firstText = readResult(firstJob);
  assert.ok(firstText.includes(firstExp), firstText);
  // The phone numbers come out as text for Excel; the rest of the clerk's cells as they were.
  const lines = firstText.slice(1).split('\r\n');
  assert.ok(lines[1].includes(",'+880-1711-000001,"), lines[1]);
  assert.ok(lines[2].includes(",'+880-1711-000002,"), lines[2]);
  assert.ok(lines[1].includes(',"Importer 1, ""Hamburg""",'), lines[1]);

  await paste([rowWithPhone(3, 'LC-4003')]);
  s = await runToEnd('issueStart');
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done']);
  const secondExp = s.issue.rows[0].exp;
  const files = resultFiles();
  assert.equal(files.length, 2, files.join(', '));
  const second = files.find((n) => n !== firstJob);
  assert.match(second, PASTED);
  assert.ok(readResult(second).includes(secondExp));
  assert.ok(!readResult(second).includes(firstExp));
  assert.equal(readResult(firstJob), firstText, 'the first job\'s record stays as it was');
});

test('the workbook beside the result CSV: every cell typed as it means, a bold frozen heading, coloured statuses, a summary', () => {
  assert.ok(firstJob, 'the first test made the result file');
  const file = path.join(results, firstJob.replace(/\.csv$/, '.xlsx'));
  // Kept for the picture of the workbook in docs/ (make docs-workbook).
  fs.mkdirSync(workbookDir, { recursive: true });
  fs.copyFileSync(file, path.join(workbookDir, 'results.xlsx'));
  const book = readWorkbook(file);
  assert.deepEqual(book.order, ['Results', 'Summary']);
  const sheet = book.sheets.Results;
  const columns = [...ISSUE_HEAD, 'EXP No', 'Status'];
  const [head, first, second] = sheet.rows;
  assert.deepEqual(head.map((c) => c.v), columns);
  assert.ok(head.every((c) => c.bold && c.t === 's'));
  assert.equal(sheet.freeze, 'A2');
  assert.equal(sheet.filter, 'A1:AA3');
  const cell = (row, name) => { const c = row[columns.indexOf(name)]; return [c.t, c.v]; };
  const typed = [
    ['Sl', 'n', 1], ['Buyer', 's', '=1+1'], ['Master LC/Contract No', 's', 'LC-4001'],
    ['Commodity Code', 's', '62034200'], ['Quantity', 'n', 100], ['Invoice No', 's', 'KTR-2026-1'],
    ['Invoice Date', 'd', '01/11/2026'], ['Invoice Amount', 'n', 1001.5], ['Transport Doc Date', 'd', '11/11/2026'],
    ['Sector', 's', '01'], ['Remarks', 's', '+880-1711-000001'], ['EXP No', 's', firstExp], ['Status', 's', 'Done'],
  ];
  for (const [name, t, v] of typed) assert.deepEqual(cell(first, name), [t, v], name);
  assert.deepEqual(cell(second, 'Buyer'), ['s', '000028597770012026'], 'past 15 digits: text, every digit kept');
  assert.equal(first[columns.indexOf('Invoice Date')].format, 'dd/mm/yyyy');
  assert.equal(first[columns.indexOf('Status')].fill, 'FFC6EFCE', 'done is green');
  assert.deepEqual(cell(second, 'Status'), ['n', null], 'not worked yet: no status');

  const summary = Object.fromEntries(book.sheets.Summary.rows.map(([label, value]) => [label.v, value.v]));
  assert.equal(summary.Source, 'Pasted data');
  assert.deepEqual([summary.Created, summary.Failed, summary.Unverified, summary.Skipped, summary.Pending, summary.Rows],
    [1, 0, 0, 0, 1, 2]);
  assert.equal(summary['Formiqa version'], '3.2.4');
  assert.match(summary['Run started'], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
});

test('the workbook loaded again: the row created comes back done with its EXP No, the added columns leave the job', async () => {
  assert.ok(firstJob, 'the first test made the result file');
  const workbook = firstJob.replace(/\.csv$/, '.xlsx');
  await chooseFile(page, '#formiqa-panel #xp-file', path.join(results, workbook));
  await until('the workbook loaded', async () => (await state()).issue?.src === workbook);
  const job = (await state()).issue;
  assert.deepEqual(job.rows.map((r) => [r.sl, r.lc, r.inv, r.st, r.exp]),
    [['1', 'LC-4001', 'KTR-2026-1', 'done', firstExp], ['2', 'LC-4002', 'KTR-2026-2', '', '']]);
  assert.equal(job.idx, 1);
  const saved = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'issue-job.json'), 'utf8'));
  assert.deepEqual(saved.head, ISSUE_HEAD, 'the EXP No and Status columns are not part of the job');
  assert.equal(saved.rows[0][REMARKS], '+880-1711-000001');
  assert.equal(saved.rows[0][ISSUE_HEAD.indexOf('Invoice Date')], '01/11/2026');
  assert.equal(saved.rows[0][ISSUE_HEAD.indexOf('Invoice Amount')], '1001.5');
});

test('a result file loaded again: the guarded cell is typed into the portal as the clerk wrote it', async () => {
  assert.ok(firstJob, 'the first test made the result file');
  await chooseFile(page, '#formiqa-panel #xp-file', path.join(results, firstJob));
  await until('the result file loaded', async () => {
    const job = (await state()).issue;
    return job?.src === firstJob && job.rows.length === 2 && job.idx === 1;
  });
  const s = await runToEnd('issueStart');
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done']);
  const record = (await created()).find((e) => e.contract === 'LC-4002');
  assert.ok(record, 'row 2 created');
  assert.equal(record.fields.Remarks, '+880-1711-000002');
  assert.equal((await created()).filter((e) => e.contract === 'LC-4001').length, 1, 'row 1 not created again');
});

test('Download: EXPs of two AD codes with one serial and year each get their own PDF, and find it again', async () => {
  for (const ad of [2859, 3141]) await portal.admin(`/admin/seed-exp?ad=${ad}&serial=777001&year=2026`);
  const pdfs = path.join(app.folder, 'out', 'PDF');
  const fetched = async () => (await portal.admin('/admin/state', 'GET')).pdfRequests
    .filter((r) => r.exp18.endsWith('7770012026') && r.answer === 'pdf').map((r) => r.exp18).sort();
  const lines = '2859\t777001\t2026\n3141\t777001\t2026';
  const names = ['EXP_777001_2026.pdf', 'EXP_777001_2026_AD3141.pdf'];

  await app.call('dlSet', { text: lines });
  let s = await app.runToEnd('dlStart', {}, 'dl', 120000);
  assert.deepEqual(s.dl.rows.map((r) => [r.status, r.msg]), names.map((n) => ['done', n]));
  assert.deepEqual(await fetched(), ['000028597770012026', '000031417770012026']);
  // The run's list as a workbook in Results/: each EXP's 18 digits as text, its file, how it ended.
  const lists = fs.readdirSync(results).filter((n) => /^EXP Download \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.xlsx$/.test(n));
  assert.equal(lists.length, 1, fs.readdirSync(results).join(', '));
  const list = readWorkbook(path.join(results, lists[0])).sheets.Results.rows;
  assert.deepEqual(list.map((row) => row.map((c) => [c.t, c.v])), [
    [['s', 'EXP No'], ['s', 'Invoice No'], ['s', 'File'], ['s', 'Status']],
    [['s', '000028597770012026'], ['n', null], ['s', names[0]], ['s', 'Done']],
    [['s', '000031417770012026'], ['n', null], ['s', names[1]], ['s', 'Done']],
  ]);
  const bytes = names.map((n) => fs.readFileSync(path.join(pdfs, n)));
  assert.ok(!bytes[0].equals(bytes[1]), 'two different PDFs');

  // The same lines again: each EXP's own PDF is there, and the portal is not asked.
  await app.call('dlClear');
  await app.call('dlSet', { text: lines });
  s = await app.runToEnd('dlStart', {}, 'dl', 120000);
  assert.deepEqual(s.dl.rows.map((r) => [r.status, r.msg]), names.map((n) => ['done', n]));
  const logged = s.logs.map((l) => l.msg);
  for (const n of names) assert.ok(logged.includes(`  PDF already exists: ${n}`), logged.join('\n'));
  assert.equal((await fetched()).length, 2);
  assert.deepEqual(fs.readdirSync(pdfs).filter((n) => n.includes('777001')).sort(), names);
});
