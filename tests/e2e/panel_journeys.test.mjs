// A clerk's day with the real binary on the practice portal, through the home page and the side
// panel only: sign in and save the login, EXP Issue from a spreadsheet (test fill, Start, Stop),
// the new EXPs sent to Download and fetched, their Duplicate Reporting from a DUP sheet, Home, and
// Fill of the saved login after the session ended.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until, HOME_URL } from './harness.mjs';
import { ISSUE_HEAD, issueRow, DUP_HEAD, dupRow, writeBook } from './sheets.mjs';
import { chooseFile } from './choose_file.mjs';

const screenshotDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..',
  process.env.FORMIQA_BUILD || 'build', 'test-output', 'screenshots');

let portal;
let app;
let page;

const portalState = () => portal.admin('/admin/state', 'GET');

function writeConfig(filler = {}) {
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify({
    filler: { contract_wait: 2200, result_wait: 8000, row_gap: 50, ...filler },
    dup: { row_gap: 100, date_wait: 6000 },
  }));
}

// What the panel shows; a page being replaced answers nothing (until() tries again).
const panel = {
  text: (selector) => page.$eval('#formiqa-panel ' + selector, (e) => e.innerText),
  labels: () => page.$$eval('#xp-list .xp-lb', (ls) => ls.map((l) => l.textContent)),
  info: () => panel.text('#xp-body .xp-info'),
  running: () => page.$('#formiqa-panel [data-a="stop"]').then((b) => b !== null),
  log: () => panel.text('#xp-log'),
};

// Waits until the panel's information line reads `info` and no job runs.
function idleWith(info, ms = 120000) {
  return until(`the panel to read "${info}"`, async () => (await panel.info()) === info && !(await panel.running()), ms);
}

async function press(selector) {
  await page.waitForSelector('#formiqa-panel ' + selector);
  await page.click('#formiqa-panel ' + selector);
}

async function pressAndAccept(selector, question) {
  const asked = new Promise((resolve) => page.once('dialog', (d) => { resolve(d.message()); d.accept(); }));
  await press(selector);
  assert.equal(await asked, question);
}

before(async () => {
  portal = await startPortal(['--lookup-ms', '300', '--slow-date-ms', '600']);
  app = await startFormiqa(portal.url);
  page = app.page;
  fs.mkdirSync(app.dataDir, { recursive: true });
  writeConfig();
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

test('sign in from the EXP Issue card and save the login from the panel', async () => {
  await page.click('[data-t="issue"]');
  await page.waitForSelector('#P101_PASSWORD');
  await until('the login section', async () => /PORTAL SIGN-IN/i.test(await panel.text('#xp-body')));
  await signIn(page);
  await page.waitForSelector('#xp-credlabel');
  await page.fill('#xp-credlabel', 'Demo Exporter');
  await press('[data-a="credSave"]');
  await until('the saved line', async () => (await panel.log()).includes('Portal login saved on this PC'));
  await until('the banner gone', async () => (await page.$('#xp-credlabel')) === null);
});

test('EXP Issue: the form opened from the hint, a file chosen, a test fill, Start, Stop and Start again', async () => {
  await press('[data-a="issuePage"]');
  await page.waitForSelector('#P419_TOS_NO');
  const file = path.join(app.folder, 'November.xlsx');
  await writeBook(file, ISSUE_HEAD, [issueRow(1, 'LC-1001'), issueRow(2, 'LC-1002'), issueRow(3, ''), issueRow(4, 'LC-1004')]);
  await chooseFile(page, '#xp-file', file);
  await idleWith('November.xlsx — 4 rows · 0 EXP created');
  await press('#xp-pdf');   // PDFs come later, from the Download tab
  await until('the PDF option off', async () => !(await page.$eval('#xp-pdf', (c) => c.checked)));

  await press('[data-a="issueTest"]');
  await until('the test fill to end', async () =>
    (await panel.labels())[0] === 'Test fill finished — form NOT created, check the portal' && !(await panel.running()));
  assert.equal((await portalState()).created.length, 0);

  // Row 4's contract lookup gets no answer until the Stop has been pressed, so the run stops inside
  // its fill, before Create, however slow the machine. contract_wait only bounds the lookup's wait:
  // rows 1 and 2 go at the portal's pace.
  writeConfig({ contract_wait: 20000 });
  const holdRow4 = new URLSearchParams({ kind: 'hang', target: 'process:LOAD_CONTRACT', match: 'LC-1004' });
  await portal.admin('/admin/fault?' + holdRow4);
  await pressAndAccept('[data-a="autoAll"]', 'Create EXP for 4 row(s) starting from row 1?');
  await until('the run to show', () => panel.running());
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, 'e2e-issue-running.png') });
  await until('row 3 reached', async () => (await portalState()).created.length === 2, 60000);
  await until('row 4 being filled', async () => (await page.inputValue('#P419_TOS_NO')) === 'LC-1004', 60000);
  await press('[data-a="stop"]');
  await portal.admin('/admin/faults-clear');
  await idleWith('November.xlsx — 4 rows · 2 EXP created');
  const created = (await portalState()).created;
  assert.deepEqual(created.map((e) => e.contract), ['LC-1001', 'LC-1002']);
  assert.deepEqual(await panel.labels(), [created[0].exp, created[1].exp, 'Not created. Check: Contract No (empty)',
    'Stopped (before Create)']);
  assert.match(await panel.text('.xp-nav'), /Row 4 of 4/);

  writeConfig();
  await pressAndAccept('[data-a="autoAll"]', 'Create EXP for 1 row(s) starting from row 4?');
  await idleWith('November.xlsx — 4 rows · 3 EXP created');
  assert.equal((await portalState()).created.length, 3);
  await press('[data-a="prev"]');
  await until('row 3 current', async () => /Row 3 of 4/.test(await panel.text('.xp-nav')));
});

test('Download: the new EXPs sent from EXP Issue and fetched as PDFs named by invoice', async () => {
  await press('[data-a="toDl"]');
  await until('the Download tab', async () => (await page.$eval('#xp-tabs .on', (b) => b.dataset.t)) === 'dl');
  await until('the counts line', async () => /3 EXP added to the download list\n/.test((await panel.log()) + '\n'));
  await press('[data-a="dlStart"]');
  await idleWith('3 EXP · 3 downloaded · file name: EXP_serial_year_InvoiceNo.pdf');
  const created = (await portalState()).created;
  const names = created.map((e) => `EXP_${e.serial.padStart(6, '0')}_${e.year}_${e.invoice}.pdf`);
  assert.deepEqual(await panel.labels(), names);
  assert.deepEqual(fs.readdirSync(path.join(app.folder, 'out', 'PDF')).sort(), [...names].sort());
});

test('Duplicate: the page opened from the hint, a DUP sheet chosen, Start asks and applies every row', async () => {
  await press('#xp-tabs [data-t="dup"]');
  await press('[data-a="dupPage"]');
  await page.waitForSelector('#P3_ADSCODE2');
  const created = (await portalState()).created;
  const file = path.join(app.folder, 'DUP.xlsx');
  await writeBook(file, DUP_HEAD, created.slice(0, 2).map((e) => dupRow(e.serial, 'APPLY', undefined, e.year)));
  await chooseFile(page, '#xp-dupfile', file);
  await idleWith('DUP.xlsx — 2 EXP · 0 saved');
  await pressAndAccept('[data-a="dupAll"]', 'Submit Duplicate Reporting for 2 EXP?');
  await idleWith('DUP.xlsx — 2 EXP · 2 saved');
  const saved = (await portalState()).saved;
  assert.deepEqual(saved.map((r) => r.serial.replace(/^0+/, '')), created.slice(0, 2).map((e) => e.serial));
});

// The portal's boxes are answered for the clerk only while a run waits for the portal's answer to a
// press: a run ended by Home leaves nothing behind that would answer them later.
test('Home during a run stops it, and a portal confirm box afterwards is the clerk\'s', async () => {
  await press('#xp-tabs [data-t="issue"]');
  await app.send('openIssuePage');
  await page.waitForSelector('#P419_TOS_NO');
  const file = path.join(app.folder, 'December.xlsx');
  await writeBook(file, ISSUE_HEAD, [issueRow(1, 'LC-2001')]);
  await chooseFile(page, '#xp-file', file);
  await until('the sheet loaded', async () => (await panel.info()).startsWith('December.xlsx'));
  writeConfig({ contract_wait: 20000 });
  const holdRow = new URLSearchParams({ kind: 'hang', target: 'process:LOAD_CONTRACT', match: 'LC-2001' });
  await portal.admin('/admin/fault?' + holdRow);
  await pressAndAccept('[data-a="autoAll"]', 'Create EXP for 1 row(s) starting from row 1?');
  await until('row 1 being filled', async () => (await page.inputValue('#P419_TOS_NO')) === 'LC-2001', 60000);
  await Promise.all([page.waitForURL(HOME_URL),
    pressAndAccept('#xp-home', 'A job is running. Going Home will stop it. Continue?')]);
  await portal.admin('/admin/faults-clear');
  writeConfig();
  await until('the run stopped', async () => (await app.state()).running === '');

  await page.click('[data-t="issue"]');
  await page.waitForSelector('#formiqa-panel');
  for (const [answer, chosen] of [['dismiss', false], ['accept', true]]) {
    const shown = new Promise((resolve) => page.once('dialog', (d) => { resolve(d.message()); d[answer](); }));
    assert.equal(await page.evaluate(() => window.confirm('Delete this EXP?')), chosen);
    assert.equal(await shown, 'Delete this EXP?');
  }
  assert.equal((await portalState()).created.length, 3, 'nothing more was created');
});

test('Home, then the saved login fills the login page after the session ended', async () => {
  await press('#xp-home');
  await page.waitForURL(HOME_URL);
  await until('the saved login on the home page', async () => (await page.$eval('#accts', (a) => a.innerText)).includes('Demo Exporter'));
  await portal.admin('/admin/expire?all=1');
  await page.click('[data-t="dup"]');
  await page.waitForSelector('#P101_PASSWORD');
  await press('[data-a="acctLogin"]');
  await until('the login filled', async () => (await page.inputValue('#P101_USERNAME')) === 'demo');
  assert.equal(await page.inputValue('#P101_PASSWORD'), 'demo123');
});
