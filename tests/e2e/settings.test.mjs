// The Settings view with the real binary, on a real display (Xvfb), against a practice portal whose
// release renamed "Invoice No" to "Invoice Number": the clerk fixes the label in the side panel, by
// typing it or by picking the field on the page, and the next run fills the renamed field. A picture
// of the view goes to build/test-output/screenshots/settings.png.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, openIssueForm, until, screenshotDir, startDisplay, screenshotOf } from './harness.mjs';
import { ISSUE_HEAD, issueRow, writeBook, readBook } from './sheets.mjs';

const INVOICE_FIELD = 6;   // the field map's entry of the invoice number
let xvfb;
let display;
let portal;
let app;
let page;

const configFile = () => path.join(app.dataDir, 'config.json');
const config = () => JSON.parse(fs.readFileSync(configFile(), 'utf8'));
const invoiceLabel = () => config().filler.field_map?.[INVOICE_FIELD]?.label;

async function press(selector) {
  await page.waitForSelector('#formiqa-panel ' + selector);
  await page.click('#formiqa-panel ' + selector);
}

async function load(name, rows) {
  const file = path.join(app.folder, name);
  await writeBook(file, ISSUE_HEAD, rows);
  assert.equal(await app.call('loadRows', { rows: await readBook(file, ISSUE_HEAD.length), src: name }), true);
}

before(async () => {
  ({ child: xvfb, display } = await startDisplay());
  portal = await startPortal(['--rename-label', 'Invoice No=Invoice Number', '--lookup-ms', '300']);
  app = await startFormiqa(portal.url, { FORMIQA_HEADLESS: '0', DISPLAY: display });
  page = app.page;
  fs.mkdirSync(app.dataDir, { recursive: true });
  // The portal's slowest date box is built 2 s after the form loads. "desk" is the clerk's own.
  fs.writeFileSync(configFile(), JSON.stringify({
    desk: { printer: 'HP-2' }, filler: { contract_wait: 2200, result_wait: 8000, row_gap: 50 },
  }));
  await openIssueForm(app, portal);
  await press('[data-a="credNo"]');   // the offer to save the login: not now
});

after(async () => {
  await app?.stop();
  portal?.stop();
  xvfb?.kill();
});

test('the renamed label typed in Settings: the run that stopped before any Create creates every row', async (t) => {
  const rows = [1, 2, 3].map((n) => issueRow(n, `LC-300${n}`));
  await load('Renamed.xlsx', rows);
  let s = await app.runToEnd('issueStart', {}, 'issue');
  assert.deepEqual([s.run.end, s.run.why], ['formChanged', 'The EXP Issue form has no field labelled “Invoice No” — ' +
    'the portal may have renamed it; change the field map (Settings)']);
  assert.deepEqual(s.issue.rows.map((r) => [r.st, r.msg]), [['', ''], ['', ''], ['', '']]);
  assert.deepEqual((await portal.admin('/admin/state', 'GET')).created, []);

  await press('[data-a="settingsOpen"][data-tool="issue"]');
  const box = `#xp-set-f-${INVOICE_FIELD}-label`;
  await page.waitForSelector('#formiqa-panel ' + box);
  await page.fill('#formiqa-panel ' + box, 'Invoice Number');
  await page.press('#formiqa-panel ' + box, 'Enter');
  await until('the label saved', () => invoiceLabel() === 'Invoice Number');
  assert.deepEqual(config().desk, { printer: 'HP-2' });
  assert.equal(config().filler.contract_wait, 2200);
  await page.waitForSelector('#formiqa-panel .xp-sf.xp-changed [data-a="setReset"]');

  await page.$eval('#formiqa-panel .xp-sf.xp-changed', (e) => e.scrollIntoView({ block: 'center' }));
  const picture = path.join(screenshotDir, 'settings.png');
  screenshotOf(display, picture);
  t.diagnostic(`screenshot: ${picture}`);
  assert.ok(fs.statSync(picture).size > 1000, 'a picture of the screen');

  await press('[data-a="setBack"]');
  await page.waitForSelector('#formiqa-panel [data-a="autoAll"]');
  s = await app.runToEnd('issueStart', {}, 'issue', 120000);
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done', 'done'], JSON.stringify(s.issue.rows));
  const created = (await portal.admin('/admin/state', 'GET')).created;
  assert.deepEqual(created.map((e) => [e.contract, e.invoice]),
    rows.map((r) => [r[2], r[9]]));
});

test('Pick on the page: the clicked field\'s label is saved to config.json, and the next run fills the field', async () => {
  await press(`[data-a="settingsOpen"][data-tool="issue"]`);
  await press(`.xp-sf.xp-changed [data-a="setReset"]`);
  await until('the override removed', () => config().filler.field_map === undefined);
  assert.deepEqual(config(), { desk: { printer: 'HP-2' }, filler: { contract_wait: 2200, result_wait: 8000, row_gap: 50 } });

  await press(`[data-a="setPick"][data-set-id="f.${INVOICE_FIELD}.label"]`);
  await page.click('#P419_INVOICE_NO');
  await until('the picked label saved', () => invoiceLabel() === 'Invoice Number');
  assert.equal(await page.inputValue(`#formiqa-panel #xp-set-f-${INVOICE_FIELD}-label`), 'Invoice Number');
  assert.notEqual(await page.evaluate(() => document.activeElement?.id), 'P419_INVOICE_NO',
    'the click went to the pick, not to the portal\'s field');

  await press('[data-a="setBack"]');
  await load('Picked.xlsx', [issueRow(4, 'LC-3004')]);
  const s = await app.runToEnd('issueStart', {}, 'issue', 120000);
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done'], JSON.stringify(s.issue.rows));
  assert.equal((await portal.admin('/admin/state', 'GET')).created.at(-1).contract, 'LC-3004');
});
