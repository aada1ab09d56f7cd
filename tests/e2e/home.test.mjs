// The home page of the real binary, used as a clerk uses it: saved logins added through the
// dialog and removed again, and a tool card that opens the practice portal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPortal, startFormiqa } from './harness.mjs';

let portal;
let app;

before(async () => {
  portal = await startPortal();
  app = await startFormiqa(portal.url);
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

const loginUsers = () => app.page.$$eval('#accts .acct small', (lines) => lines.map((l) => l.textContent));
const dialogOpen = () => app.page.evaluate(() => document.getElementById('mAcct').classList.contains('on'));

async function addLogin(label, user, pass) {
  await app.page.click('text=Add portal login');
  await app.page.fill('#aLabel', label);
  await app.page.fill('#aUser', user);
  await app.page.fill('#aPass', pass);
  await app.page.click('#aSave');
}

test('a clerk adds a login, is told when the user name is missing, and removes it again', async () => {
  const { page } = app;
  await page.waitForSelector('#accts .acct-none');
  assert.match(await page.textContent('#ver'), /\S/);

  await addLogin('Rahman Knit', 'rahman.exp', 'pa55word');
  await page.waitForSelector('#accts .acct');
  assert.deepEqual(await loginUsers(), ['rahman.exp']);
  assert.equal(await page.textContent('#accts b'), 'Rahman Knit');
  assert.equal(await page.textContent('#toast'), 'Portal login saved');
  assert.equal(await dialogOpen(), false);

  await addLogin('Nobody', '   ', 'pa55word');
  await page.waitForFunction(() => document.getElementById('aErr').textContent !== '');
  assert.equal(await page.textContent('#aErr'), 'Enter user name and password');
  assert.equal(await dialogOpen(), true);
  assert.deepEqual(await loginUsers(), ['rahman.exp']);
  await page.keyboard.press('Escape');

  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#accts [title="Remove"]');
  await page.waitForSelector('#accts .acct-none');
  assert.deepEqual(await loginUsers(), []);
});

test('the "EXP Issue" card opens the portal\'s login page', async () => {
  await Promise.all([
    app.page.waitForURL((url) => url.href.startsWith(portal.origin)),
    app.page.click('text=EXP Issue'),
  ]);
  await app.page.waitForSelector('#P101_PASSWORD');
});
