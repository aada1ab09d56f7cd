// A portal whose number items format their amounts through the server after each change
// ("45,250.50", as an APEX format mask with a dynamic action shows them): EXP Issue and Duplicate
// Reporting runs read the formatted values back as the same numbers, and the portal keeps the
// right numbers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until } from './harness.mjs';
import { ISSUE_HEAD, ISSUE_FIELDS, issueRow, DUP_HEAD, dupRow, writeBook, readBook } from './sheets.mjs';

let portal;
let app;

const state = () => app.state();
const portalState = () => portal.admin('/admin/state', 'GET');

// The sheet columns of the issue form's number items.
const AMOUNT_LABELS = ['Quantity', 'Invoice Amount', 'CMT Amount', 'Frieght', 'Insurance', 'Other Charges'];
const AMOUNT_FIELDS = ISSUE_FIELDS.filter(([, label]) => AMOUNT_LABELS.includes(label));

async function loadSheet(command, head, rows, name) {
  const file = path.join(app.folder, name);
  await writeBook(file, head, rows);
  assert.equal(await app.call(command, { rows: await readBook(file, head.length), src: name }), true);
}

before(async () => {
  portal = await startPortal(['--format-amounts', '--lookup-ms', '300']);
  await portal.admin('/admin/seed-exp?ad=2859&serial=200001&year=2026');
  app = await startFormiqa(portal.url);
  fs.mkdirSync(app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify({
    filler: { contract_wait: 2200, result_wait: 8000, row_gap: 50 },
    dup: { row_gap: 100, date_wait: 6000 },
  }));
  await app.send('openTool', { tool: 'issue' });
  await app.page.waitForSelector('#P101_PASSWORD');
  await signIn(app.page);
  const session = app.page.url().match(/f\?p=112:1:(\d+)/)[1];
  await app.page.goto(`${portal.origin}/ords/f?p=112:419:${session}`);
  await until('the form report', async () => (await state()).formUrl);
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

test('EXP Issue: every row is created though the portal shows its amounts formatted', async () => {
  const rows = [issueRow(1, 'LC-7001'), issueRow(2, 'LC-7002'), issueRow(3, 'LC-7003')];
  rows[0][8] = '12000';
  rows[0][11] = '45250.5';
  rows[1][11] = '1,234,567.25';

  await loadSheet('loadRows', ISSUE_HEAD, rows, 'formatted.xlsx');
  let s = await app.runToEnd('issueTest', undefined, 'issue', 120000);
  assert.equal(s.issue.rows[0].msg, 'Test fill finished — form NOT created, check the portal');
  // What the test fill left for the clerk is as the portal formatted it.
  assert.equal(await app.page.inputValue('#P419_QUANTITY'), '12,000.00');
  assert.equal(await app.page.inputValue('#P419_INVOICE_AMOUNT'), '45,250.50');

  s = await app.runToEnd('issueStart', undefined, 'issue', 120000);
  assert.deepEqual(s.issue.rows.map((r) => [r.st, r.msg.includes('changed by the portal')]),
    rows.map(() => ['done', false]), JSON.stringify(s.issue.rows));
  const created = (await portalState()).created;
  assert.deepEqual(created.map((e) => e.contract), ['LC-7001', 'LC-7002', 'LC-7003']);
  for (const [i, exp] of created.entries()) {
    for (const [col, label] of AMOUNT_FIELDS) {
      const kept = exp.fields[label];
      assert.doesNotMatch(kept, /,/, `${exp.contract} ${label}: the plain number`);
      assert.equal(Number(kept), Number(rows[i][col].replace(/,/g, '')), `${exp.contract} ${label}`);
    }
  }
  assert.equal(created[0].fields['Invoice Amount'], '45250.50');
  assert.equal(created[1].fields['Invoice Amount'], '1234567.25');
});

test('Duplicate Reporting: the report is applied though the portal shows its amounts formatted', async () => {
  await app.send('openTool', { tool: 'dup' });
  await app.send('openDupPage');
  await until('the Duplicate Reporting page', async () => {
    const s = await state();
    return s.page.hasDup && s.dupUrl;
  });
  await loadSheet('dupLoad', DUP_HEAD, [dupRow('200001', 'APPLY')], 'formatted DUP.xlsx');
  const s = await app.runToEnd('dupStart', undefined, 'dup');
  assert.equal(s.dup.rows[0].st, 'done', s.dup.rows[0].msg);
  const [report] = (await portalState()).saved;
  assert.deepEqual([report.items.P3_AMOUNT_INV_CUSTOMS, report.items.P3_CMT_CUSTOMS, report.items.P3_FRIEGHT],
    ['12345.50', '1200.00', '300.00']);
});
