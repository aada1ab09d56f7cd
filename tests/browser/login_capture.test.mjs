// Capture of a login typed into the portal's login form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';

const env = browserSuite();

// Like the portal's login page: the form handles Enter and submission itself, so
// neither leaves the page. A search box stands before the user box, and a
// text box after the password box.
const loginPage = `<!doctype html>
<input id="search" type="text" value="exporter">
<form id="login" onsubmit="return false" onkeydown="if (event.key === 'Enter') event.preventDefault()">
  <input type="hidden" name="x" value="hidden">
  <input id="user" type="EMAIL">
  <input id="pass" type="password">
  <input id="after" type="text" value="not the user">
  <button id="go" type="button">Login</button>
  <a id="link" href="javascript:void 0"><span id="inLink">Sign in</span></a>
  <div id="plain">text</div>
</form>
<input id="outside" type="text">
<div id="formiqa-panel"><button id="panelButton" type="button">Panel</button></div>`;

async function loginForm(fill = { user: 'clerk@bank', pass: 's3cret' }) {
  const { page, host } = await env.open(env.portal.page('/ords/login', loginPage));
  await host.waitFor('ready');
  await page.evaluate((f) => {
    document.getElementById('user').value = f.user;
    document.getElementById('pass').value = f.pass;
  }, fill);
  return { page, host };
}

const captured = [{ t: 'creds', user: 'clerk@bank', pass: 's3cret' }];

const actions = [
  { name: 'the form is submitted', act: (page) => page.evaluate(() => document.getElementById('login').requestSubmit()), want: captured },
  { name: 'Enter in the password box', act: (page) => page.press('#pass', 'Enter'), want: captured },
  { name: 'Enter in another control of the form', act: (page) => page.press('#after', 'Enter'), want: captured },
  { name: 'Enter outside the form', act: (page) => page.press('#outside', 'Enter'), want: [] },
  { name: 'a key other than Enter in the password box', act: (page) => page.press('#pass', 'Tab'), want: [] },
  { name: 'a press on a button', act: (page) => page.click('#go'), want: captured },
  { name: 'a press inside a link', act: (page) => page.click('#inLink'), want: captured },
  { name: 'a press on plain text', act: (page) => page.click('#plain'), want: [] },
  { name: 'a press on a button in the side panel', act: (page) => page.click('#panelButton'), want: [] },
];

for (const a of actions) {
  test(`login capture when ${a.name}`, async () => {
    const { page, host } = await loginForm();
    await a.act(page);
    await host.settle();
    assert.deepEqual(host.sent('creds'), a.want);
  });
}

test('a disabled user box is still captured', async () => {
  const { page, host } = await loginForm();
  await page.evaluate(() => { document.getElementById('user').disabled = true; });
  await page.click('#go');
  await host.settle();
  assert.deepEqual(host.sent('creds'), captured);
});

for (const fill of [{ user: 'clerk@bank', pass: '' }, { user: '', pass: 's3cret' }]) {
  test(`no capture with an empty ${fill.pass ? 'user' : 'password'} box`, async () => {
    const { page, host } = await loginForm(fill);
    await page.click('#go');
    await host.settle();
    assert.deepEqual(host.sent('creds'), []);
  });
}

test('no capture on a page that had no password box when it loaded', async () => {
  const html = '<!doctype html><form onsubmit="return false"><input id="user" value="clerk"></form>';
  const { page, host } = await env.open(env.portal.page('/ords/late-login', html));
  await host.waitFor('ready');
  await page.evaluate(() => {
    const form = document.querySelector('form');
    form.insertAdjacentHTML('beforeend', '<input type="password" value="s3cret">');
    form.requestSubmit();
  });
  await host.settle();
  assert.deepEqual(host.sent('creds'), []);
});
