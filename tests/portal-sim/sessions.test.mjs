// The practice portal's sign-in and sessions: sessions in the address, locking after wrong
// passwords, sessions ended through admin or by signing out, the admin endpoints, a notice on
// every page, and the apex client object in a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import {
  usePracticePortal, chromiumPath, noChromium, startUrl, origin, pageUrl, getHtml, isLoginPage, sessionOf,
  submitLogin, signIn, admin, resetPortal, signInInBrowser, submit3
} from './portal.mjs';

usePracticePortal();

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

  await t.test('a page submit that the page does not process returns to the same page in the same session', async () => {
    const body = new URLSearchParams({ p_flow_id: '112', p_flow_step_id: '3', p_instance: session, p_request: 'REFRESH' });
    const response = await fetch(`${origin}/ords/wwv_flow.accept`, { method: 'POST', body, redirect: 'manual' });
    assert.equal(response.status, 302);
    assert.match(response.headers.get('location'), new RegExp(`^/ords/f\\?p=112:3:${session}:`));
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
  const state = await admin('state');
  assert.deepEqual(state.saved, []);
  assert.equal(state.pdfMode, 'direct');
  assert.equal(state.dupMode, 'success');
  assert.deepEqual(state.seeded.map((exp) => exp.serial), ['138582', '138583', '138584']);
  for (const [what, query] of [
    ['expire', ''], ['pdf-mode', '?mode=inline'], ['fail-next-create', ''],
    ['seed-exp', '?ad=2859&serial=1234567&year=2026'], ['seed-exp', '?ad=2859&serial=12&year=1999'],
    ['seed-exp', '?ad=2859&serial=12&year=2026&disabled=P3_CMT_CUSTOMS,P3_NOPE'], ['dup-mode', '?mode=maybe'],
  ]) {
    const response = await fetch(`${origin}/admin/${what}${query}`, { method: 'POST' });
    assert.equal(response.status, 400, `${what}${query}`);
  }
});

test('a notice on every page, set and ended through admin', async () => {
  await resetPortal();
  const text = 'Notice: EXP Online will be unavailable on Friday <20:00 to 23:00>.';
  assert.deepEqual(await admin('notice?' + new URLSearchParams({ text }), { method: 'POST' }), { notice: text });
  try {
    const session = await signIn();
    const box = new RegExp('id="t_Body_content">\\n<div id="t_Body_notice" class="apex-page-notice">' +
      '<div class="t-Body-alert"><div class="t-Alert [^"]*t-Alert--danger[^"]*" role="alert">.*?' +
      '<h2 class="t-Alert-title" id="t_Alert_Notice">Notice: EXP Online will be unavailable on Friday ' +
      '&lt;20:00 to 23:00&gt;\\.</h2>');
    const searched = await submit3(session, 'SEARCH', { P3_ADSCODE2: '', P3_EXP_SERIAL2: '', P3_EXP_YEAR2: '' });
    const pages = [['the login page', (await getHtml(pageUrl(101))).html], ['home', (await getHtml(pageUrl(1, session))).html],
      ['EXP Issue', (await getHtml(pageUrl(419, session))).html], ['a refused search', await searched.text()]];
    for (const [name, html] of pages) assert.match(html, box, name);
    assert.match(pages[3][1], /EXP Serial must have some value\./);
    assert.equal((await admin('state')).notice, text);
  } finally {
    assert.deepEqual(await admin('notice', { method: 'POST' }), { notice: '' });
  }
  assert.doesNotMatch((await getHtml(pageUrl(101))).html, /t_Body_notice/);
});

test('the apex client object in a browser', { skip: noChromium }, async () => {
  const browser = await chromium.launch({ executablePath: chromiumPath });
  try {
    const page = await browser.newPage();
    const session = await signInInBrowser(page);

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
