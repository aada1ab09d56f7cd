// Rows whose outcome a run did not see, settled by the clerk through the side panel with the real
// binary on the practice portal: an EXP Issue row's number typed in after looking it up on the portal
// (then in the result file, the ledger and the Download tool's PDFs), and Duplicate Reporting rows
// marked applied or to be applied again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, openIssueForm, until } from './harness.mjs';
import { ISSUE_HEAD, issueRow, DUP_HEAD, dupRow, writeBook, readBook } from './sheets.mjs';

let portal;
let app;
let page;

const portalState = () => portal.admin('/admin/state', 'GET');

// Arms one portal fault on the requests whose parameters hold every text of `match`.
async function arm(kind, target, match, { ms, count } = {}) {
  const query = new URLSearchParams({ kind, target });
  for (const text of match) query.append('match', text);
  if (ms) query.set('ms', String(ms));
  if (count) query.set('count', String(count));
  await portal.admin('/admin/fault?' + query);
}

async function press(selector) {
  await page.waitForSelector('#formiqa-panel ' + selector);
  await page.click('#formiqa-panel ' + selector);
}

// Presses and answers the question it asks with Yes; the question's text.
async function pressAndAccept(selector) {
  const asked = new Promise((resolve) => page.once('dialog', (d) => { resolve(d.message()); d.accept(); }));
  await press(selector);
  return asked;
}

const ledger = () => fs.readFileSync(path.join(app.dataDir, 'submissions.jsonl'), 'utf8').trim().split('\n')
  .map((line) => JSON.parse(line));

// What the ledger says became of a press, in order.
const outcomesOf = (press) => ledger().filter((e) => e.id === press.id && e.op !== 'press').map((e) => [e.op, e.by]);

before(async () => {
  portal = await startPortal(['--lookup-ms', '300']);
  app = await startFormiqa(portal.url);
  page = app.page;
  fs.mkdirSync(app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify({
    filler: { contract_wait: 2200, result_wait: 4000, row_gap: 50 },
    dup: { row_gap: 100, date_wait: 6000, save_wait: 3000 },
  }));
  await openIssueForm(app, portal);
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

test('EXP Issue: the number of an unverified row typed in the panel; the result file, the ledger and Download know it', async () => {
  const file = path.join(app.folder, 'by hand.xlsx');
  await writeBook(file, ISSUE_HEAD, [issueRow(1, 'LC-7001'), issueRow(2, 'LC-7002')]);
  assert.equal(await app.call('loadRows', { rows: await readBook(file, ISSUE_HEAD.length), src: 'by hand.xlsx' }), true);
  // The portal makes row 1's EXP only after the run has stopped waiting for its answer.
  await arm('slow', 'submit:419', ['P419_TOS_NO=LC-7001'], { ms: 9000 });
  let s;
  try {
    s = await app.runToEnd('issueStart', {}, 'issue', 120000);
    assert.deepEqual(s.issue.rows.map((r) => r.st), ['unverified', 'done']);
    await until('the late Create made on the portal', async () => (await portalState()).created.length === 2, 20000);
  } finally {
    await portal.admin('/admin/faults-clear');
  }
  const made = Object.fromEntries((await portalState()).created.map((e) => [e.contract, e.exp]));
  const exp = made['LC-7001'];
  assert.match(exp, /^\d+-\d+-\d{4}$/);

  // The clerk looked the EXP up on the portal and types it into the row's box.
  await press('#xp-list [data-a="recordExp"][data-i="0"]');
  await page.fill('#xp-expno', exp.split('-').slice(0, 2).join(' '));  // the year left out
  await page.press('#xp-expno', 'Enter');
  const refusal = () => page.$eval('.xp-experr', (e) => e.textContent).catch(() => '');
  await until('the refusal beside the box', async () => /is not an EXP No/.test(await refusal()));
  await page.fill('#xp-expno', made['LC-7002']);
  await press('[data-a="expSave"]');
  await until('the second refusal', async () => (await refusal()) === `EXP No ${made['LC-7002']} is recorded for row 2 already`);
  assert.equal((await app.state()).issue.rows[0].st, 'unverified');

  await page.fill('#xp-expno', exp.replaceAll('-', '/'));
  const question = await pressAndAccept('[data-a="expSave"]');
  assert.equal(question, `Row 1 (contract LC-7001): record EXP No ${exp} as the EXP its Create made?\n\nDo so only ` +
    'when the portal shows this EXP for the row. The row becomes done and is never created again.');
  await until('row 1 done', async () => (await app.state()).issue.rows[0].st === 'done');
  s = await app.state();
  assert.equal(s.issue.rows[0].exp, exp);
  await until('the box gone', async () => (await page.$('#xp-expbox')) === null);
  // The panel draws the row when the host's next state reaches it, after the box has closed.
  await until('the row drawn with its EXP No', async () =>
    (await page.$eval('#xp-list .xp-r .xp-lb', (l) => l.textContent)) === exp);

  const csv = fs.readFileSync(path.join(app.folder, 'out', 'Results', 'by hand_with_EXP_No.csv'), 'utf8').split('\r\n');
  assert.ok(csv[1].endsWith(`,${exp},Done`), csv[1]);
  const firstPress = ledger().find((e) => e.op === 'press' && e.tool === 'issue' && e.row === 1);
  assert.deepEqual(outcomesOf(firstPress), [['made', 'clerk']]);
  assert.equal(ledger().find((e) => e.id === firstPress.id && e.op === 'made').result, exp);

  // Send to Download, as for the rows a run created: the PDF of the EXP typed by hand is fetched.
  await press('[data-a="toDl"]');
  await until('the download list', async () => (await app.state()).dl.rows.length === 2);
  s = await app.state();
  const [ad, serial, year] = exp.split('-').map((part, i) => (i < 2 ? String(Number(part)) : part));
  assert.deepEqual(s.dl.rows[0], { ad, serial, year, inv: 'KTR-2026-1', status: 'pending', msg: '', file: '' });
  assert.equal(await app.call('dlStart'), true);
  s = await app.runEnded(120000);
  const name = `EXP_${serial.padStart(6, '0')}_${year}_KTR-2026-1.pdf`;
  assert.deepEqual(s.dl.rows.map((r) => r.status), ['done', 'done']);
  assert.equal(s.dl.rows[0].msg, name);
  const pdf = fs.readFileSync(path.join(app.folder, 'out', 'PDF', name));
  assert.equal(pdf.subarray(0, 5).toString(), '%PDF-');
  assert.equal((await portalState()).created.length, 2, 'no EXP created twice');
});

test('Duplicate Reporting: an unverified row marked applied stays done; one marked not applied is applied by the next run', async () => {
  for (const serial of ['700001', '700002']) await portal.admin(`/admin/seed-exp?ad=2859&serial=${serial}&year=2026`);
  await app.send('openDupPage');
  await until('the Duplicate Reporting page', async () => (await app.state()).dupUrl);
  const file = path.join(app.folder, 'by hand DUP.xlsx');
  await writeBook(file, DUP_HEAD, [dupRow('700001', ''), dupRow('700002', '')]);
  assert.equal(await app.call('dupLoad', { rows: await readBook(file, DUP_HEAD.length), src: 'by hand DUP.xlsx' }), true);
  const apply = (serial) => ['p_request=SAVE', `P3_EXP_SERIAL=${serial}`];
  const applied = async () => (await portalState()).saved.map((r) => Number(r.serial)).filter((n) => n >= 700001);
  // Row 1 is never applied: the connection closes unanswered (Chromium sends the request again, more
  // than once). Row 2 is applied after the run stopped waiting; its answer brings the page back.
  await arm('drop', 'submit:3', apply('700001'), { count: 4 });
  await arm('slow', 'submit:3', apply('700002'), { ms: 8000 });
  let s;
  try {
    s = await app.runToEnd('dupStart', {}, 'dup', 120000);
    assert.deepEqual(s.dup.rows.map((r) => r.st), ['unverified', 'unverified']);
    await until('the late report applied', async () => (await applied()).includes(700002), 20000);
  } finally {
    await portal.admin('/admin/faults-clear');
  }
  await until('the Duplicate Reporting page shown', async () => (await app.state()).page.hasDup);
  await press('#xp-tabs [data-t="dup"]');
  await page.waitForSelector('#xp-list [data-a="dupApplied"][data-i="1"]');
  const buttons = await page.$$eval('#xp-list [data-i="1"]', (bs) => bs.map((b) => b.textContent));
  assert.deepEqual(buttons, ['Applied', 'Not applied — run again']);
  assert.equal(await pressAndAccept('#xp-list [data-a="dupApplied"][data-i="1"]'),
    'Row 2 (EXP 2859-700002-2026): Apply Changes was pressed, but its outcome was not seen.\n\nMark it as applied ' +
    'only if the portal shows this report applied. Mark it as applied?');
  await until('row 2 done', async () => (await app.state()).dup.rows[1].st === 'done');
  await pressAndAccept('#xp-list [data-a="dupRelease"][data-i="0"]');
  await until('row 1 to be worked again', async () => (await app.state()).dup.rows[0].st === '');
  const presses = ledger().filter((e) => e.op === 'press' && e.tool === 'dup');
  assert.deepEqual(presses.map(outcomesOf), [[['release', undefined]], [['made', 'clerk']]]);

  s = await app.runToEnd('dupStart', {}, 'dup', 120000);
  assert.deepEqual(s.dup.rows.map((r) => [r.st, r.msg]), [
    ['done', '(Duplicate reporting of EXP 0002859-700001-2026 saved.)'],
    ['done', '(applied, as found on the portal)'],
  ]);
  assert.deepEqual((await applied()).sort(), [700001, 700002], 'each report applied once');
});
