// The practice portal: sign-in, sessions in the address, the pages the program
// relies on, locking after wrong passwords, and the admin endpoints.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

const buildDir = process.env.FORMIQA_BUILD || 'build';
const portalBinary = path.resolve(buildDir, 'portal-sim', 'formiqa-portal');
const chromiumPath = '/usr/bin/chromium';

let portal;
let startUrl; // http://127.0.0.1:PORT/ords/f?p=112
let origin;   // http://127.0.0.1:PORT

function startPortal() {
  const child = spawn(portalBinary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`formiqa-portal exited with ${code}`)));
    const seen = [];
    lines.on('line', (line) => {
      seen.push(line);
      if (seen.length === 2) resolve({ child, lines: seen });
    });
  });
}

const pageUrl = (page, session = '') => `${origin}/ords/f?p=112:${page}:${session}`;
const getHtml = async (url) => {
  const response = await fetch(url, { redirect: 'manual' });
  return { status: response.status, html: await response.text() };
};
const isLoginPage = (html) => /type="password"/.test(html) && /id="P101_USERNAME"/.test(html);
const sessionOf = (html) => html.match(/name="p_instance" value="(\d*)" id="pInstance"/)?.[1];

function submitLogin(user, password) {
  const body = new URLSearchParams({
    p_flow_id: '112', p_flow_step_id: '101', p_instance: '', p_request: 'LOGIN',
    P101_USERNAME: user, P101_PASSWORD: password,
  });
  return fetch(`${origin}/ords/wwv_flow.accept`, { method: 'POST', body, redirect: 'manual' });
}

async function signIn(user = 'demo', password = 'demo123') {
  const response = await submitLogin(user, password);
  assert.equal(response.status, 302);
  const session = response.headers.get('location').match(/^\/ords\/f\?p=112:1:(\d+):/)?.[1];
  assert.ok(session, `no session in ${response.headers.get('location')}`);
  return session;
}

const admin = (what, init) => fetch(`${origin}/admin/${what}`, init).then((r) => r.json());
// Unlocks the user and ends every session.
const resetPortal = () => admin('reset', { method: 'POST' });

before(async () => {
  assert.ok(existsSync(portalBinary), `build ${portalBinary} first`);
  const started = await startPortal();
  portal = started.child;
  startUrl = started.lines[0].match(/^formiqa-portal listening on (http:\/\/127\.0\.0\.1:\d+\/ords\/f\?p=112)$/)?.[1];
  assert.ok(startUrl, `unexpected address line: ${started.lines[0]}`);
  assert.equal(started.lines[1], 'demo login: user demo, password demo123');
  origin = new URL(startUrl).origin;
});

function stopPortal() {
  if (portal && portal.exitCode === null && portal.signalCode === null) process.kill(portal.pid, 'SIGTERM');
}
// Also when the run is stopped early (a signal or an uncaught error), so no portal is left behind.
process.on('exit', stopPortal);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    stopPortal();
    process.exit(1);
  });
}
after(stopPortal);

test('signing in', async (t) => {
  await resetPortal();
  await t.test('the start address without a session shows the login page with HTTP 200', async () => {
    const { status, html } = await getHtml(startUrl);
    assert.equal(status, 200);
    assert.ok(isLoginPage(html));
    assert.match(html, /<form[^>]*action="wwv_flow.accept"[^>]*id="wwvFlowForm"/);
    assert.match(html, /name="p_flow_step_id" value="101"/);
  });

  await t.test('the demo user is sent to page 1 with a new 13-16 digit session', async () => {
    const session = await signIn('DEMO', 'demo123');
    assert.match(session, /^[1-9]\d{12,15}$/);
    const home = await getHtml(pageUrl(1, session));
    assert.equal(sessionOf(home.html), session);
    assert.match(home.html, new RegExp(`href="f\\?p=112:419:${session}[^"]*"`));
    assert.match(home.html, new RegExp(`href="f\\?p=112:3:${session}[^"]*"`));
    const { sessions } = await admin('sessions');
    assert.deepEqual(sessions.map((s) => s.session), [session]);
  });

  await t.test('each sign-in opens its own session', async () => {
    assert.notEqual(await signIn(), await signIn());
  });

  await t.test('a wrong password or unknown user shows the login page with the APEX error', async () => {
    for (const [user, password] of [['demo', 'wrong'], ['nobody', 'demo123'], ['demo', 'DEMO123']]) {
      const response = await submitLogin(user, password);
      assert.equal(response.status, 200, `${user}/${password}`);
      const html = await response.text();
      assert.ok(isLoginPage(html));
      assert.match(html, /id="APEX_ERROR_MESSAGE"[^>]*>.*Invalid Login Credentials/s);
    }
  });
});

test('locking after three wrong passwords in a row', async (t) => {
  const lockedText = /Your account is locked\. Contact the administrator\./;

  await t.test('the third wrong password locks; then even the right one is refused', async () => {
    await resetPortal();
    for (let attempt = 1; attempt <= 2; attempt += 1) {
      const html = await (await submitLogin('demo', 'wrong')).text();
      assert.doesNotMatch(html, lockedText, `attempt ${attempt}`);
    }
    assert.match(await (await submitLogin('demo', 'wrong')).text(), lockedText);
    const right = await submitLogin('demo', 'demo123');
    assert.equal(right.status, 200);
    assert.match(await right.text(), lockedText);
  });

  await t.test('a right password in between starts the count again', async () => {
    await resetPortal();
    await submitLogin('demo', 'wrong');
    await submitLogin('demo', 'wrong');
    await signIn();
    await submitLogin('demo', 'wrong');
    await submitLogin('demo', 'wrong');
    await signIn();
  });

  await t.test('the admin reset unlocks the user', async () => {
    await resetPortal();
    for (let attempt = 0; attempt < 3; attempt += 1) await submitLogin('demo', 'wrong');
    await resetPortal();
    await signIn();
  });
});

test('pages of a live session', async (t) => {
  await resetPortal();
  const session = await signIn();

  await t.test('page 419 carries pInstance and P419_TOS_NO under its label', async () => {
    const { status, html } = await getHtml(pageUrl(419, session));
    assert.equal(status, 200);
    assert.equal(sessionOf(html), session);
    assert.match(html, /<title>EXP Issue<\/title>/);
    assert.match(html, /<div class="t-Form-labelContainer"><label for="P419_TOS_NO"[^>]*>Master LC\/Contract No<\/label>/);
    assert.match(html, /<input type="text" id="P419_TOS_NO" name="P419_TOS_NO"/);
    assert.match(html, /apex\.submit\(\{request:'CREATE'\}\)/);
  });

  await t.test('page 3 carries the search items and SEARCH', async () => {
    const { html } = await getHtml(pageUrl(3, session));
    assert.equal(sessionOf(html), session);
    for (const item of ['P3_ADSCODE2', 'P3_EXP_SERIAL2', 'P3_EXP_YEAR2']) {
      assert.match(html, new RegExp(`<td[^>]*><label for="${item}">.*?</td><td[^>]*><input type="text" id="${item}"`));
    }
    assert.match(html, /apex\.submit\(\{request:'SEARCH'\}\)/);
  });

  await t.test('item names and values in the address fill the items, commas kept inside backslashes', async () => {
    const url = `${pageUrl(3, session)}::NO::P3_ADSCODE2,P3_EXP_SERIAL2:\\01,2\\,123`;
    const { html } = await getHtml(url);
    assert.match(html, /id="P3_ADSCODE2"[^>]*value="01,2"/);
    assert.match(html, /id="P3_EXP_SERIAL2"[^>]*value="123"/);
  });

  await t.test('page 9 frames another page of the same session', async () => {
    const { html } = await getHtml(pageUrl(9, session));
    assert.match(html, new RegExp(`<iframe[^>]*src="f\\?p=112:419:${session}"`));
  });

  await t.test('an unknown page is an error, not the login page', async () => {
    const { status, html } = await getHtml(pageUrl(777, session));
    assert.equal(status, 404);
    assert.ok(!isLoginPage(html));
  });

  await t.test('a page submit returns to the same page in the same session', async () => {
    const body = new URLSearchParams({ p_flow_id: '112', p_flow_step_id: '419', p_instance: session, p_request: 'CREATE' });
    const response = await fetch(`${origin}/ords/wwv_flow.accept`, { method: 'POST', body, redirect: 'manual' });
    assert.equal(response.status, 302);
    assert.match(response.headers.get('location'), new RegExp(`^/ords/f\\?p=112:419:${session}:`));
  });
});

test('ended sessions show the login page', async (t) => {
  await resetPortal();
  await t.test('an unknown session', async () => {
    await signIn();
    const { status, html } = await getHtml(pageUrl(419, '1234567890123'));
    assert.equal(status, 200);
    assert.ok(isLoginPage(html));
    assert.ok(!/P419_TOS_NO/.test(html));
  });

  await t.test('a session expired through admin, while another stays live', async () => {
    const expired = await signIn();
    const kept = await signIn();
    assert.deepEqual(await admin(`expire?session=${expired}`, { method: 'POST' }), { ended: 1 });
    assert.ok(isLoginPage((await getHtml(pageUrl(419, expired))).html));
    assert.equal(sessionOf((await getHtml(pageUrl(419, kept))).html), kept);
  });

  await t.test('all sessions expired through admin', async () => {
    await resetPortal();
    const sessions = [await signIn(), await signIn()];
    assert.deepEqual(await admin('expire?all=1', { method: 'POST' }), { ended: 2 });
    for (const session of sessions) assert.ok(isLoginPage((await getHtml(pageUrl(3, session))).html));
    assert.deepEqual(await admin('sessions'), { sessions: [] });
  });

  await t.test('a page submitted in an expired session answers with the login page', async () => {
    const session = await signIn();
    await admin(`expire?session=${session}`, { method: 'POST' });
    const body = new URLSearchParams({ p_flow_id: '112', p_flow_step_id: '3', p_instance: session, p_request: 'SEARCH' });
    const response = await fetch(`${origin}/ords/wwv_flow.accept`, { method: 'POST', body, redirect: 'manual' });
    assert.equal(response.status, 200);
    assert.ok(isLoginPage(await response.text()));
  });

  await t.test('signing out ends the session', async () => {
    const session = await signIn();
    const home = (await getHtml(pageUrl(1, session))).html;
    const logout = home.match(/id="logout" href="([^"]+)"/)[1].replaceAll('&amp;', '&');
    const response = await fetch(origin + logout, { redirect: 'manual' });
    assert.equal(response.status, 302);
    assert.ok(isLoginPage((await getHtml(new URL(response.headers.get('location'), origin))).html));
    assert.ok(isLoginPage((await getHtml(pageUrl(1, session))).html));
  });
});

test('admin state and bad requests', async () => {
  assert.deepEqual(await admin('state'), { created: [], saved: [] });
  const expireWithoutTarget = await fetch(`${origin}/admin/expire`, { method: 'POST' });
  assert.equal(expireWithoutTarget.status, 400);
});

test('the apex client object in a browser', { skip: !existsSync(chromiumPath) && 'no chromium' }, async () => {
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({ executablePath: chromiumPath });
  try {
    const page = await browser.newPage();
    await page.goto(startUrl);
    await page.fill('#P101_USERNAME', 'demo');
    await page.fill('#P101_PASSWORD', 'demo123');
    await Promise.all([page.waitForURL(/f\?p=112:1:\d+/), page.press('#P101_PASSWORD', 'Enter')]);
    const session = await page.inputValue('#pInstance');

    await page.goto(pageUrl(419, session));
    const items = await page.evaluate(() => {
      let changes = 0;
      document.getElementById('P419_TOS_NO').addEventListener('change', () => { changes += 1; });
      apex.item('P419_TOS_NO').setValue('LC-2024-17');
      return { value: apex.item('P419_TOS_NO').getValue(), changes, missingNode: apex.item('P419_NOPE').node ?? null };
    });
    assert.deepEqual(items, { value: 'LC-2024-17', changes: 1, missingNode: null });

    const submitted = page.waitForRequest((request) => request.url().endsWith('/ords/wwv_flow.accept'));
    await page.evaluate(() => apex.submit('CREATE'));
    const form = new URLSearchParams((await submitted).postData());
    assert.equal(form.get('p_request'), 'CREATE');
    assert.equal(form.get('p_instance'), session);
    assert.equal(form.get('P419_TOS_NO'), 'LC-2024-17');
    await page.waitForURL(new RegExp(`f\\?p=112:419:${session}`));
  } finally {
    await browser.close();
  }
});
