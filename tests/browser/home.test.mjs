// The home page in a real browser with the page script: its start, its calls to the host, the
// login list, the add-login dialog and the toast. The host is played by the test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserSuite } from './harness.mjs';

const env = browserSuite();

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const homeHTML = fs.readFileSync(path.join(repoRoot, 'web/home/index.html'), 'utf8');
const screenshotDir = path.resolve(repoRoot, process.env.FORMIQA_BUILD || 'build', 'test-output/screenshots');

const TWO_LOGINS = [
  { i: 0, label: 'Rahman Knit Composite Ltd', user: 'rahman.exp', last: true },
  { i: 1, label: 'Demo Knitwear Ltd', user: 'demo', last: false },
];
const NO_LOGINS_TEXT = 'No saved logins yet. Sign in on the portal once and Formiqa will offer to save it. ' +
  'Saved logins are only filled in — you always click Login yourself.';

const snapshotWith = (accts) => ({ version: '1.4.0', tool: 'issue', accts });

// Opens the home page at its own address, as the host serves it, at the window's size.
async function openPage() {
  const opened = await env.open(null);
  await opened.page.setViewportSize({ width: 1000, height: 640 });
  await opened.page.route('https://formiqa.invalid/**', (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: homeHTML }));
  await opened.page.goto('https://formiqa.invalid/');
  return opened;
}

// The next call of `name`, answered as the host would.
async function answerCall(host, name, ok, value) {
  const call = await host.waitFor('call', (m) => m.name === name && !m.answered);
  call.answered = true;
  await host.answer(call.id, ok, value);
  return call;
}

async function openBooted(accts = TWO_LOGINS) {
  const opened = await openPage();
  await answerCall(opened.host, 'boot', true, snapshotWith(accts));
  await opened.page.waitForFunction(() => document.getElementById('ver').textContent === '1.4.0');
  return opened;
}

const calls = (host, name) => host.sent('call').filter((m) => m.name === name);
const toast = (page) => page.evaluate(() => {
  const box = document.getElementById('toast');
  return { text: box.textContent, shown: box.classList.contains('on'), error: box.classList.contains('error') };
});
const dialogOpen = (page) => page.evaluate(() => document.getElementById('mAcct').classList.contains('on'));
const loginLines = (page) => page.$$eval('#accts .acct', (lines) => lines.map((line) => ({
  label: line.querySelector('b').textContent,
  user: line.querySelector('small').textContent,
  del: line.querySelector('[data-del]').getAttribute('data-del'),
  title: line.querySelector('[data-del]').title,
})));

async function screenshot(page, name) {
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, name) });
}

test('start: boots once and draws the snapshot', async () => {
  const { page, host } = await openPage();
  const boot = await answerCall(host, 'boot', true, snapshotWith(TWO_LOGINS));
  assert.deepEqual(boot.args, {});
  await page.waitForFunction(() => document.querySelectorAll('#accts .acct').length === 2);
  assert.equal(await page.textContent('#ver'), '1.4.0');
  assert.deepEqual(await loginLines(page), [
    { label: 'Rahman Knit Composite Ltd', user: 'rahman.exp', del: '0', title: 'Remove' },
    { label: 'Demo Knitwear Ltd', user: 'demo', del: '1', title: 'Remove' },
  ]);
  assert.equal(calls(host, 'boot').length, 1);
  assert.equal(await page.title(), 'Formiqa');
});

test('a failed boot shows the host\'s message in an error toast', async () => {
  const { page, host } = await openPage();
  await answerCall(host, 'boot', false, 'State unavailable');
  await page.waitForFunction(() => document.getElementById('toast').classList.contains('on'));
  assert.deepEqual(await toast(page), { text: 'State unavailable', shown: true, error: true });
});

test('tool cards send openTool with their key, "More tools" sends nothing, a refusal is shown', async () => {
  const { page, host } = await openBooted();
  for (const title of ['EXP Issue', 'EXP Download', 'EXP Duplicate']) await page.click(`text=${title}`);
  await page.click('text=More tools');
  await page.click('text=Coming soon');
  await host.settle();
  assert.deepEqual(calls(host, 'openTool').map((m) => m.args), [{ tool: 'issue' }, { tool: 'dl' }, { tool: 'dup' }]);
  assert.equal(host.sent('call').length, 4, 'nothing but boot and the three openTool calls');

  const first = calls(host, 'openTool')[0];
  await host.answer(first.id, false, 'Portal did not open');
  assert.deepEqual(await toast(page), { text: 'Portal did not open', shown: true, error: true });
});

test('"Open saved files" asks for the output folder itself', async () => {
  const { page, host } = await openBooted();
  await page.click('#bFiles');
  assert.deepEqual((await host.waitFor('call', (m) => m.name === 'openFolder')).args, { which: '' });
});

test('× asks first: Yes sends acctDel with the number and the push redraws, No sends nothing', async () => {
  const { page, host } = await openBooted();
  await screenshot(page, 'home.png');
  const questions = [];
  page.once('dialog', (dialog) => { questions.push(dialog.message()); dialog.dismiss(); });
  await page.click('[data-del="1"]');
  await host.settle();
  assert.equal(calls(host, 'acctDel').length, 0);

  page.once('dialog', (dialog) => { questions.push(dialog.message()); dialog.accept(); });
  await page.click('[data-del="1"]');
  const del = await answerCall(host, 'acctDel', true, true);
  assert.deepEqual(del.args, { i: 1 });
  assert.deepEqual(questions, ['Remove this saved portal login?', 'Remove this saved portal login?']);

  await host.pushState(snapshotWith([TWO_LOGINS[0]]));
  assert.deepEqual((await loginLines(page)).map((l) => l.user), ['rahman.exp']);
  await host.pushState(snapshotWith([]));
  assert.equal(await page.textContent('#accts'), NO_LOGINS_TEXT);
  assert.equal(await page.$$eval('#accts .acct', (l) => l.length), 0);
});

test('snapshot text is shown as text: markup in a label, user name or version runs nothing', async () => {
  const { page, host } = await openBooted();
  const markup = '<img src=x onerror="window.__ran=1">';
  await host.pushState({ version: '"><b>v</b>', accts: [{ i: 0, label: markup, user: 'a&b ' + markup }, { i: 1 }] });
  await page.waitForTimeout(200);
  assert.deepEqual((await loginLines(page)).map((l) => [l.label, l.user]),
    [[markup, 'a&b ' + markup], ['', '']]);
  assert.equal(await page.textContent('#ver'), '"><b>v</b>');
  assert.equal(await page.$$eval('body img, #ver b', (found) => found.length), 0);
  assert.equal(await page.evaluate(() => window.__ran), undefined);
});

test('add-login dialog: opens with focus in the user field; Escape and the overlay close it, the card does not', async () => {
  const { page } = await openBooted();
  const focused = () => page.evaluate(() => document.activeElement.id);

  await page.click('#bAddAcct');
  assert.equal(await dialogOpen(page), true);
  assert.equal(await focused(), 'aUser');
  await screenshot(page, 'home-add-login.png');
  await page.keyboard.press('Escape');
  assert.equal(await dialogOpen(page), false);

  await page.click('#bAddAcct');
  await page.click('#mAcct .note');
  await page.click('.dialog-head b');
  assert.equal(await dialogOpen(page), true);
  await page.mouse.click(20, 20);    // the overlay outside the card
  assert.equal(await dialogOpen(page), false);

  await page.click('#bAddAcct');
  await page.click('[data-close]');
  assert.equal(await dialogOpen(page), false);
});

test('add-login save: a refusal keeps the typed values in the open dialog; success empties, closes and tells', async () => {
  const { page, host } = await openBooted();
  await page.click('#bAddAcct');
  await page.fill('#aLabel', 'Rahman Knit');
  await page.fill('#aUser', '  ');
  await page.fill('#aPass', 'secret');
  await page.click('#aSave');
  const refused = await answerCall(host, 'acctAdd', false, 'Enter user name and password');
  assert.deepEqual(refused.args, { label: 'Rahman Knit', user: '  ', pass: 'secret' });
  await page.waitForFunction(() => document.getElementById('aErr').textContent !== '');
  assert.equal(await page.textContent('#aErr'), 'Enter user name and password');
  assert.equal(await dialogOpen(page), true);
  assert.deepEqual(await page.$$eval('#aLabel, #aUser, #aPass', (f) => f.map((i) => i.value)),
    ['Rahman Knit', '  ', 'secret']);

  await page.fill('#aUser', 'rahman.exp');
  await page.click('#aSave');
  await answerCall(host, 'acctAdd', true, true);
  await page.waitForFunction(() => !document.getElementById('mAcct').classList.contains('on'));
  assert.deepEqual(await page.$$eval('#aLabel, #aUser, #aPass', (f) => f.map((i) => i.value)), ['', '', '']);
  assert.deepEqual(await toast(page), { text: 'Portal login saved', shown: true, error: false });

  await page.click('#bAddAcct');
  assert.equal(await page.textContent('#aErr'), '', 'the error line is emptied when the dialog opens');
});

test('two toasts in quick succession: the second replaces the first and keeps its own full time', async () => {
  const { page, host } = await openBooted();
  await page.clock.install();
  await page.click('text=EXP Issue');
  await answerCall(host, 'openTool', false, 'First problem');     // an error: 5 s
  await page.clock.runFor(4000);
  await page.click('#bAddAcct');
  await page.fill('#aUser', 'u');
  await page.fill('#aPass', 'p');
  await page.click('#aSave');
  await answerCall(host, 'acctAdd', true, true);                   // a normal toast: 3 s
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Portal login saved');
  await page.clock.runFor(2500);  // past the first toast's end
  assert.deepEqual(await toast(page), { text: 'Portal login saved', shown: true, error: false });
  await page.clock.runFor(600);
  assert.equal((await toast(page)).shown, false);
});
