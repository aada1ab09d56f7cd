// The form check with the real binary against a practice portal whose release renamed a label:
// Start stops before any row and names the label, "Check the form" says the same and marks the
// form (a picture of it under Xvfb goes to build/test-output/screenshots/form-check.png), and with
// the field map changed in config.json the run creates every row. On Duplicate Reporting an item of
// the field map missing from the EXP the page shows stops Start the same way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, openIssueForm, until, screenshotDir, startDisplay, screenshotOf } from './harness.mjs';
import { ISSUE_HEAD, issueRow, DUP_HEAD, dupRow, writeBook, readBook } from './sheets.mjs';

const filler = { contract_wait: 2200, result_wait: 8000, row_gap: 50 };
const missing = 'The EXP Issue form has no field labelled “Invoice No” — the portal may have renamed it; ' +
  'change the field map (Settings)';

let xvfb;
let display;
let portal;
let app;

const created = async () => (await portal.admin('/admin/state', 'GET')).created;
const logs = (s) => s.logs.map((l) => l.lvl + ' ' + l.msg);
const panelText = () => app.page.innerText('#formiqa-panel');

// The built-in field map with the portal's new label for the invoice number, written whole.
function renamedFieldMap() {
  const types = { 5: 'select', 6: 'select', 7: 'select', 10: 'date', 18: 'select', 20: 'date', 21: 'select', 22: 'select', 23: 'select' };
  const labels = ['EXP Importer Desc', 'Commodity Code', 'Incoterm Used', 'Country Code', 'Unit', 'Quantity',
    'Invoice Number', 'Invoice Date', 'Invoice Amount', 'CMT Amount', 'Frieght', 'Insurance', 'Other Charges',
    'Name of Carrier/Vessel', 'Destination Port', 'Transport Doc Type', 'Transport Doc No', 'Transport Doc Date',
    'Port of Shipment', 'Sector', 'Signatory', 'Remarks'];
  return labels.map((label, i) => ({ col: i + 3, label, type: types[i + 3] || 'text' }));
}

function writeConfig(values) {
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify({ filler: { ...filler, ...values } }));
}

// Presses "Check the form" in the side panel as the clerk does, and waits for the log's new line.
async function checkTheForm() {
  const before = (await app.state()).logs.length;
  await app.page.click('#formiqa-panel [data-a="checkForm"]');
  const s = await until('the form check in the log', async () => {
    const state = await app.state();
    return state.logs.length > before && state;
  });
  return logs(s).at(-1);
}

// The page's marks: the outline colour of each element, and the check's box text (null without one).
function marks(ids) {
  return app.page.evaluate((list) => ({
    outlines: Object.fromEntries(list.map((id) => [id, document.getElementById(id).style.outlineColor || 'none'])),
    box: document.getElementById('formiqa-form-check')?.innerText ?? null,
  }), ids);
}

before(async () => {
  ({ child: xvfb, display } = await startDisplay());
  portal = await startPortal(['--lookup-ms', '300', '--rename-label', 'Invoice No=Invoice Number']);
  app = await startFormiqa(portal.url, { FORMIQA_HEADLESS: '0', DISPLAY: display });
  fs.mkdirSync(app.dataDir, { recursive: true });
  writeConfig({});
  await openIssueForm(app, portal);
  const file = path.join(app.folder, 'renamed.xlsx');
  await writeBook(file, ISSUE_HEAD, [issueRow(1, 'LC-1001'), issueRow(2, 'LC-1002')]);
  assert.equal(await app.call('loadRows', { rows: await readBook(file, ISSUE_HEAD.length), src: 'renamed.xlsx' }), true);
});

after(async () => {
  await app?.stop();
  portal?.stop();
  xvfb?.kill();
});

test('a renamed label stops Start before any row, and Check the form names it on the page', async (t) => {
  let s = await app.runToEnd('issueStart', {}, 'issue');
  assert.deepEqual(await created(), []);
  assert.deepEqual(s.issue.rows.map((r) => [r.st, r.msg]), [['', ''], ['', '']]);
  assert.equal(s.issue.idx, 0);
  assert.deepEqual([s.run.end, s.run.why, s.run.done, s.run.failed], ['formChanged', missing, 0, 0]);
  assert.equal(logs(s).at(-1), 'error ' + missing);
  await until('the message in the panel', async () => (await panelText()).includes(missing));
  assert.match(await panelText(), /Stopped before the first row — the portal form has changed/);
  assert.match(app.logText(), /\[error\] The EXP Issue form has no field labelled “Invoice No”/);

  assert.equal(await checkTheForm(), 'error ' + missing);
  const green = 'rgb(31, 157, 85)';
  const found = await marks(['P419_TOS_NO', 'P419_QUANTITY', 'P419_INVOICE_NO']);
  assert.deepEqual(found.outlines, { P419_TOS_NO: green, P419_QUANTITY: green, P419_INVOICE_NO: 'none' });
  assert.match(found.box, /not found on this form\s+field “Invoice No”/);
  await app.page.waitForSelector('#formiqa-form-check', { state: 'visible' });
  const picture = path.join(screenshotDir, 'form-check.png');
  screenshotOf(display, picture);
  t.diagnostic(`screenshot: ${picture}`);
  assert.ok(fs.statSync(picture).size > 1000, 'a picture of the screen');
});

test('with the field map changed in config.json the check finds every field and Start creates every row', async () => {
  writeConfig({ field_map: renamedFieldMap() });
  assert.equal(await checkTheForm(), 'ok Form check: every field found (23 fields, Create)');
  const after = await marks(['P419_INVOICE_NO']);
  assert.deepEqual(after, { outlines: { P419_INVOICE_NO: 'rgb(31, 157, 85)' }, box: null });

  const s = await app.runToEnd('issueStart', {}, 'issue', 120000);
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done']);
  const exps = await created();
  assert.deepEqual(exps.map((e) => [e.contract, e.fields['Invoice No']]), [['LC-1001', 'KTR-2026-1'], ['LC-1002', 'KTR-2026-2']]);
});

test('Duplicate Reporting: an item missing from the EXP on the page stops Start before any row', async () => {
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify({
    filler,
    dup: { row_gap: 100, fields: [{ cols: ['Invoice No'], item: 'P3_INVOICE_NUMBER', type: 'text' }] },
  }));
  await app.page.click('[data-t="dup"]');
  const session = (await app.state()).page.session;
  await app.page.goto(`${portal.origin}/ords/f?p=112:3:${session}`);
  await until('the Duplicate Reporting page', async () => (await app.state()).dupUrl);
  // The clerk looks an EXP up by hand: the page shows its items and Apply Changes.
  await app.page.fill('#P3_ADSCODE2', '2859');
  await app.page.fill('#P3_EXP_SERIAL2', '138582');
  await app.page.fill('#P3_EXP_YEAR2', String(new Date().getFullYear()));
  await Promise.all([app.page.waitForSelector('#P3_EXP_SERIAL'), app.page.click('#B_SEARCH')]);
  await until('the page with the EXP', async () => (await app.state()).page.hasDup);

  const file = path.join(app.folder, 'dup.xlsx');
  await writeBook(file, DUP_HEAD, [dupRow('138582', ''), dupRow('138583', '')]);
  assert.equal(await app.call('dupLoad', { rows: await readBook(file, DUP_HEAD.length), src: 'dup.xlsx' }), true);
  const s = await app.runToEnd('dupStart', {}, 'dup');
  const message = 'The Duplicate Reporting form has no field labelled “Invoice No” — the portal may have renamed it; ' +
    'change the field map (Settings)';
  assert.equal(logs(s).at(-1), 'error ' + message);
  assert.deepEqual([s.run.end, s.run.why], ['formChanged', message]);
  assert.deepEqual(s.dup.rows.map((r) => [r.st, r.msg]), [['', ''], ['', '']]);
  assert.deepEqual((await portal.admin('/admin/state', 'GET')).saved, []);
});
