// The practice portal: sign-in, sessions in the address, the pages the program
// relies on (EXP Issue with its Create, the EXP print 482, Duplicate Reporting with
// its Search and Apply Changes), locking after wrong passwords, and the admin endpoints.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { spawnPortal } from '../portal-sim/start_portal.mjs';

const buildDir = process.env.FORMIQA_BUILD || 'build';
const portalBinary = path.resolve(buildDir, 'portal-sim', 'formiqa-portal');
const chromiumPath = '/usr/bin/chromium';

let portal;
let startUrl; // http://127.0.0.1:PORT/ords/f?p=112
let origin;   // http://127.0.0.1:PORT

const lookupMs = 400;
const slowDateMs = 1500;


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
  const started = await spawnPortal(portalBinary, ['--lookup-ms', String(lookupMs), '--slow-date-ms', String(slowDateMs)],
    { lines: 3 });
  portal = started.child;
  startUrl = started.lines[0].match(/^formiqa-portal listening on (http:\/\/127\.0\.0\.1:\d+\/ords\/f\?p=112)$/)?.[1];
  assert.ok(startUrl, `unexpected address line: ${started.lines[0]}`);
  assert.equal(started.lines[1], 'demo login: user demo, password demo123');
  assert.match(started.lines[2], /^demo EXPs \(AD, serial, year, invoice\): 2859 138582 \d{4} KTR\d+; /);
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

// ---------------------------------------------------------------- EXP Issue (page 419)

const post = (body) => fetch(`${origin}/ords/wwv_flow.accept`, { method: 'POST', body: new URLSearchParams(body), redirect: 'manual' });
const submit419 = (session, request, items) =>
  post({ p_flow_id: '112', p_flow_step_id: '419', p_instance: session, p_request: request, ...items });

async function loadContract(session, contract) {
  const body = new URLSearchParams({
    p_flow_id: '112', p_flow_step_id: '419', p_instance: session,
    p_request: 'APPLICATION_PROCESS=LOAD_CONTRACT', x01: contract,
  });
  return (await fetch(`${origin}/ords/wwv_flow.ajax`, { method: 'POST', body })).json();
}

// A complete form for `contract`, as the browser posts it after the lookup.
async function filledForm(session, contract = 'LC-2026-0417', changes = {}) {
  const { items } = await loadContract(session, contract);
  return {
    ...items,
    P419_TOS_NO: contract, P419_IMPORTER_DESC: 'PVH CORP, NEW YORK', P419_COMMODITY_CODE: '61091000',
    P419_INCOTERM: 'FOB', P419_COUNTRY_CODE: 'US', P419_UNIT_CODE: 'PCS', P419_QUANTITY: '12000',
    P419_INVOICE_NO: 'KTR20263048', P419_INVOICE_DATE: '05/03/2026', P419_INVOICE_AMOUNT: '48,250.75',
    P419_CMT_AMOUNT: '9650', P419_FRIEGHT: '0', P419_INSURANCE: '120.5', P419_OTHER_CHARGES: '0',
    P419_CARRIER: 'MAERSK KENSINGTON', P419_DEST_PORT: 'NEW YORK', P419_TYPE_CODE: 'BL', P419_BILL_LADING: 'MAEU221904',
    P419_LADING_DATE: '7/3/2026', P419_SHIP_PORT: '301', P419_SECTOR: '01', P419_SIGNATORY: 'S01',
    P419_REMARKS: 'Shipment (1 of 2)',
    ...changes,
  };
}

const visibleErrors = (html) =>
  [...(html.match(/<div id="APEX_ERROR_MESSAGE" class="apex-page-error">.*?<\/ul>/s)?.[0] ?? '')
    .matchAll(/<li class="htmldbStdErr">([^<]*)<\/li>/g)].map((m) => m[1]);
const createdCount = async () => (await admin('state')).created.length;
// The EXP numbers a text shows in the forms the program reads them in (EXP followed by the number).
const expNumbersIn = (text) => [...text.matchAll(/EXP[^0-9\n]{0,40}?(\d[\d\-/]{7,}\d)/gi)].map((m) => m[1]);
const textOf = (html) => html.replace(/<script[\s\S]*?<\/script>|<style[\s\S]*?<\/style>/g, '').replace(/<[^>]+>/g, '\n');

test('the EXP Issue page', async (t) => {
  await resetPortal();
  const session = await signIn();
  const { html } = await getHtml(pageUrl(419, session));

  await t.test('a Create button with another request stands before the Create link of request CREATE', () => {
    const decoy = html.search(/<button onclick="apex\.submit\(\{request:'CREATE_CONTRACT'\}\);"[^>]*>.*?>Create</s);
    const create = html.search(/<a href="javascript:apex\.submit\(\{request:'CREATE'\}\);"[^>]*id="B_CREATE"><span[^>]*>Create</);
    assert.ok(decoy >= 0 && create > decoy, `decoy at ${decoy}, Create at ${create}`);
  });

  await t.test('the account\'s newest EXP stands on the page before any Create', () => {
    assert.deepEqual(expNumbersIn(textOf(html)), ['0002859-138584-2026'.replace('2026', String(new Date().getFullYear()))]);
  });

  await t.test('the contract lookup answers the dependent items and the id Create checks', async () => {
    const { items } = await loadContract(session, 'LC-2026-0417');
    assert.match(items.P419_CONTRACT_ID, /^TOS\d{6}$/);
    assert.deepEqual(Object.keys(items).sort(),
      ['P419_CONTRACT_ID', 'P419_CONTRACT_VALUE', 'P419_COUNTRY_CODE', 'P419_CURRENCY', 'P419_EXPORTER', 'P419_IMPORTER_DESC']);
    assert.notEqual((await loadContract(session, 'LC-2026-0418')).items.P419_CONTRACT_ID, items.P419_CONTRACT_ID);
    assert.ok((await loadContract('1234567890123', 'LC-2026-0417')).error, 'no contract outside a live session');
  });

  await t.test('the other Create button creates no EXP', async () => {
    const before = await createdCount();
    const response = await submit419(session, 'CREATE_CONTRACT', await filledForm(session));
    assert.equal(response.status, 200);
    assert.deepEqual(visibleErrors(await response.text()), ['A Master LC/Contract is registered by your AD branch, not on this page.']);
    assert.equal(await createdCount(), before);
  });
});

test('amounts formatted by the server, as number items with a format mask ask for them', async () => {
  await resetPortal();
  const session = await signIn();
  const format = async (amount) => {
    const body = new URLSearchParams({
      p_flow_id: '112', p_flow_step_id: '419', p_instance: session, p_request: 'APPLICATION_PROCESS=FORMAT_AMOUNT', x01: amount,
    });
    const answer = await (await fetch(`${origin}/ords/wwv_flow.ajax`, { method: 'POST', body })).json();
    return answer.value ?? (answer.error ? 'error' : JSON.stringify(answer));
  };
  const cases = [
    ['45250.5', '45,250.50'], ['45,250.50', '45,250.50'], [' 1200 ', '1,200.00'], ['0', '0.00'], ['.5', '0.50'],
    ['12.', '12.00'], ['999999.995', '1,000,000.00'], ['1.994', '1.99'], ['123456789012345', '123,456,789,012,345.00'],
    ['-5', 'error'], ['12 000', 'error'], ['nil', 'error'], ['', 'error'], ['.', 'error'], ['1234567890123456', 'error'],
  ];
  for (const [amount, want] of cases) assert.equal(await format(amount), want, JSON.stringify(amount));
  // Without --format-amounts the pages do not ask.
  assert.doesNotMatch((await getHtml(pageUrl(419, session))).html, /FORMAT_AMOUNT/);
});

test('Create on the EXP Issue page', async (t) => {
  await resetPortal();
  const session = await signIn();
  const year = String(new Date().getFullYear());

  await t.test('a complete form creates the next EXP: success message after a redirect, every value in the ledger', async () => {
    const created = [];
    for (const invoice of ['KTR20263048', 'KTR20263049']) {
      const form = await filledForm(session, 'LC-2026-0417', { P419_INVOICE_NO: invoice });
      const response = await submit419(session, 'CREATE', form);
      assert.equal(response.status, 302);
      const location = response.headers.get('location');
      assert.match(location, new RegExp(`^/ords/f\\?p=112:419:${session}:`));
      const { html } = await getHtml(new URL(location, origin));
      const exp = html.match(/id="t_Alert_Success">EXP No (\d{7}-\d{6}-\d{4}) created successfully\.</)?.[1];
      assert.ok(exp, 'success message with the EXP number');
      assert.match(html, new RegExp(`Last EXP issued: ${exp}<`));
      assert.doesNotMatch(html, /value="KTR/, 'a fresh form');
      const record = (await admin('state')).created.at(-1);
      assert.equal(record.exp, exp);
      assert.deepEqual(record.items, form);
      assert.equal(record.fields['Transport Doc Date'], '7/3/2026');
      assert.equal(record.fields.Frieght, '0');
      assert.equal(record.fields['Name of Carrier/Vessel'], 'MAERSK KENSINGTON');
      assert.equal(record.invoice, invoice);
      assert.equal(record.user, 'demo');
      created.push(record);
    }
    assert.deepEqual(created.map((r) => [r.ad, r.serial, r.year, r.exp18]), [
      ['2859', '138585', year, `00002859138585${year}`],
      ['2859', '138586', year, `00002859138586${year}`],
    ]);
  });

  await t.test('a refused form comes back with its values and the APEX error box; no EXP is created', async () => {
    const cases = [
      ['a missing Invoice No', { P419_INVOICE_NO: '  ' }, ['Invoice No must have some value.']],
      ['a date item never built (not posted)', { P419_LADING_DATE: undefined }, ['Transport Doc Date must have some value.']],
      ['words in a number', { P419_QUANTITY: '12 000 pcs', P419_FRIEGHT: 'nil' },
        ['Quantity must be numeric.', 'Frieght must be numeric.']],
      ['dates not day/month/year', { P419_INVOICE_DATE: '2026-03-05', P419_LADING_DATE: '31/02/2026' },
        ['Invoice Date must be a valid date (DD/MM/YYYY).', 'Transport Doc Date must be a valid date (DD/MM/YYYY).']],
      ['a contract typed but not loaded with Enter', { P419_CONTRACT_ID: '' },
        ['Master LC/Contract No LC-2026-0417 is not loaded: press Enter in the box to load it.']],
      ['an expired contract', 'LC-EXPIRED', ['Master LC/Contract LC-EXPIRED has expired.']],
    ];
    const before = await createdCount();
    for (const [name, change, errors] of cases) {
      const form = typeof change === 'string' ? await filledForm(session, change) : await filledForm(session, undefined, change);
      for (const key of Object.keys(form)) if (form[key] === undefined) delete form[key];
      const response = await submit419(session, 'CREATE', form);
      assert.equal(response.status, 200, name);
      const html = await response.text();
      assert.deepEqual(visibleErrors(html), errors, name);
      assert.match(html, errors.length === 1 ? /<h2 class="t-Alert-title">1 error has occurred</ : /errors have occurred/, name);
      assert.match(html, /id="P419_INVOICE_AMOUNT" name="P419_INVOICE_AMOUNT"[^>]*value="48,250.75"/, name);
      assert.match(html, /<textarea id="P419_REMARKS"[^>]*>Shipment \(1 of 2\)<\/textarea>/, name);
      assert.match(html, /<select id="P419_SECTOR"[^>]*>.*?<option value="01" selected="selected">/s, name);
      assert.doesNotMatch(html, /\balert\(/, name);
    }
    assert.equal(await createdCount(), before);
  });

  await t.test('the alert-only contract: an alert as the page loads, no message on the page', async () => {
    const before = await createdCount();
    const response = await submit419(session, 'CREATE', await filledForm(session, 'LC-NOT-MINE'));
    assert.equal(response.status, 200);
    const html = await response.text();
    assert.match(html, /<script>(?:(?!<\/script>)[\s\S])*alert\("Contract is not valid for this exporter"\);<\/script>/);
    assert.match(html, /<div id="APEX_ERROR_MESSAGE" class="apex-page-error u-hidden"><\/div>/);
    assert.match(html, /<div id="APEX_SUCCESS_MESSAGE" class="apex-page-success u-hidden"><\/div>/);
    assert.equal(await createdCount(), before);
  });

  await t.test('the quiet contract: the EXP is made, and the answer is the home page without its number', async () => {
    const before = await createdCount();
    const response = await submit419(session, 'CREATE', await filledForm(session, 'LC-QUIET'));
    assert.equal(response.status, 302);
    const location = response.headers.get('location');
    assert.match(location, /^\/ords\/f\?p=112:1:\d+:/);
    assert.equal(await createdCount(), before + 1);
    const home = await getHtml(origin + location);
    assert.match(home.html, /id="menu"/);
    assert.doesNotMatch(home.html, /\d{7}-\d{6}-\d{4}/, 'no EXP number on the answer');
  });

  await t.test('a failure set through admin answers the next Create only', async () => {
    for (const [query, shows] of [
      ['message=Server+busy%2C+try+later', (html) => assert.deepEqual(visibleErrors(html), ['Server busy, try later'])],
      ['message=ORA-20001%3A+Duplicate+invoice&alert=1', (html) => {
        assert.match(html, /alert\("ORA-20001: Duplicate invoice"\);/);
        assert.deepEqual(visibleErrors(html), []);
      }],
    ]) {
      await admin(`fail-next-create?${query}`, { method: 'POST' });
      const before = await createdCount();
      const refused = await submit419(session, 'CREATE', await filledForm(session));
      assert.equal(refused.status, 200, query);
      shows(await refused.text());
      assert.equal(await createdCount(), before, query);
      assert.equal((await submit419(session, 'CREATE', await filledForm(session))).status, 302, query);
      assert.equal(await createdCount(), before + 1, query);
    }
  });

  await t.test('Create in an ended session answers with the login page and creates nothing', async () => {
    const form = await filledForm(session);
    const before = await createdCount();
    await admin(`expire?session=${session}`, { method: 'POST' });
    const response = await submit419(session, 'CREATE', form);
    assert.equal(response.status, 200);
    assert.ok(isLoginPage(await response.text()));
    assert.equal(await createdCount(), before);
  });
});

// ---------------------------------------------------------------- EXP print (page 482)

// Checks the PDF's frame (header, xref offsets, stream lengths, trailer) and answers
// the text of its Flate streams, inflated.
function inflatedStreams(bytes) {
  const pdf = bytes.toString('latin1');
  assert.match(pdf, /^%PDF-1\.\d\n/);
  const startxref = Number(pdf.match(/startxref\n(\d+)\n%%EOF\n$/)?.[1]);
  assert.equal(pdf.slice(startxref, startxref + 5), 'xref\n');
  const offsets = [...pdf.slice(startxref).matchAll(/^(\d{10}) 00000 n $/gm)].map((m) => Number(m[1]));
  assert.ok(offsets.length >= 5);
  offsets.forEach((offset, i) => assert.ok(pdf.startsWith(`${i + 1} 0 obj\n`, offset), `object ${i + 1}`));
  assert.match(pdf, new RegExp(`trailer\\n<< /Size ${offsets.length + 1} /Root 1 0 R`));
  const texts = [];
  for (const m of pdf.matchAll(/<< ([^\n]*)\/Length (\d+) >>\nstream\n/g)) {
    const start = m.index + m[0].length;
    const data = bytes.subarray(start, start + Number(m[2]));
    assert.equal(pdf.slice(start + data.length, start + data.length + 10), '\nendstream');
    if (m[1].includes('/FlateDecode')) texts.push(zlib.inflateSync(data).toString('latin1'));
  }
  return texts.join('\n');
}

// What the page script's PDF fetch takes for a login page.
const looksLikeLogin = (text) =>
  (/LOGIN|session.{0,40}(expired|invalid)/i.test(text) && !/P482/i.test(text)) || /type=["']?password/i.test(text);

async function fetchBytes(url) {
  const response = await fetch(url, { redirect: 'manual' });
  return { response, bytes: Buffer.from(await response.arrayBuffer()) };
}

test('the EXP print, page 482', async (t) => {
  await resetPortal();
  const session = await signIn();
  const year = String(new Date().getFullYear());
  await submit419(session, 'CREATE', await filledForm(session, 'LC-2026-0417', { P419_INVOICE_NO: 'KTR/2026(7)' }));
  const created = (await admin('state')).created.at(-1);
  const seed = (query) => admin(`seed-exp?${query}`, { method: 'POST' });
  const noInvoice = await seed(`ad=2859&serial=42&year=${year}`);
  const otherExporter = await seed(`ad=2859&serial=43&year=${year}&invoice=X1&user=someone`);
  const printUrl = (exp18, s = session) => `${pageUrl(482, s)}:::482:P482_EXP_NO,P482_LAST_PAGE:${exp18},92`;
  const requestsFor = async (exp18) => (await admin('state')).pdfRequests.filter((r) => r.exp18 === exp18);

  await t.test('a created EXP prints as a PDF whose content stream draws its invoice number', async () => {
    for (const url of [printUrl(created.exp18), `${pageUrl(482, session)}::NO::P482_EXP_NO,P482_LAST_PAGE:${created.exp18},92`]) {
      const { response, bytes } = await fetchBytes(url);
      assert.equal(response.status, 200);
      assert.equal(response.headers.get('content-type'), 'application/pdf');
      const text = inflatedStreams(bytes);
      assert.match(text, /\(Invoice No:\) Tj 160 0 Td \/F1 9 Tf \(KTR\/2026\\\(7\\\)\) Tj/);
      assert.match(text, new RegExp(`\\(${created.exp}\\) Tj`));
    }
  });

  await t.test('an EXP seeded without invoice prints without an Invoice No line; the history prints with one', async () => {
    assert.doesNotMatch(inflatedStreams((await fetchBytes(printUrl(noInvoice.exp18))).bytes), /Invoice No/i);
    const history = (await admin('state')).seeded[0];
    assert.match(inflatedStreams((await fetchBytes(printUrl(history.exp18))).bytes), new RegExp(`\\(Invoice No:\\) Tj [^\\n]*\\(${history.invoice}\\) Tj`));
  });

  await t.test('the wrapper pages name an address that answers the same PDF', async () => {
    const direct = (await fetchBytes(printUrl(created.exp18))).bytes;
    for (const [mode, link] of [
      ['iframe', /<iframe[^>]+src="([^"]+)"/],
      ['refresh', /<meta http-equiv="refresh" content="0;url=([^"]+)">/],
    ]) {
      assert.deepEqual(await admin(`pdf-mode?mode=${mode}`, { method: 'POST' }), { mode });
      const { response, bytes } = await fetchBytes(printUrl(created.exp18));
      assert.equal(response.status, 200, mode);
      assert.match(response.headers.get('content-type'), /^text\/html/, mode);
      const html = bytes.toString('utf8');
      assert.ok(!looksLikeLogin(html), mode);
      assert.match(html, /P482/, mode);
      const address = html.match(link)?.[1];
      assert.ok(address, `${mode}: no link in ${html.slice(0, 200)}`);
      if (mode === 'iframe') assert.match(address, /&amp;/);
      const pdf = await fetchBytes(new URL(address.replaceAll('&amp;', '&'), printUrl(created.exp18)));
      assert.equal(pdf.response.headers.get('content-type'), 'application/pdf', mode);
      assert.deepEqual(pdf.bytes, direct, mode);
    }
    await admin('pdf-mode?mode=direct', { method: 'POST' });
  });

  await t.test('no PDF for a wrong number or another exporter\'s EXP: an error page that is no login page', async () => {
    for (const exp18 of ['000028599999992026', otherExporter.exp18, '', 'abc']) {
      const { response, bytes } = await fetchBytes(printUrl(exp18));
      assert.equal(response.status, 200, exp18);
      const html = bytes.toString('utf8');
      assert.ok(!html.startsWith('%PDF'), exp18);
      assert.doesNotMatch(html, /login|password/i, exp18);
      assert.match(html, /<li class="htmldbStdErr">No EXP with number [^<]* was issued to your organisation\.<\/li>/, exp18);
    }
  });

  await t.test('every print request is counted with its answer', async () => {
    const before = (await requestsFor(created.exp18)).length;
    await fetchBytes(printUrl(created.exp18));
    const after = await requestsFor(created.exp18);
    assert.equal(after.length, before + 1);
    assert.deepEqual(after.at(-1), { exp18: created.exp18, via: 'page', session, answer: 'pdf' });
    assert.deepEqual((await requestsFor(otherExporter.exp18)).map((r) => r.answer), ['not-found']);
  });

  await t.test('an ended session gets the login page, for the print and for the PDF address', async () => {
    const ended = await signIn();
    await admin(`expire?session=${ended}`, { method: 'POST' });
    for (const url of [printUrl(created.exp18, ended),
      `${origin}/ords/apex_util.get_blob?s=${ended}&a=112&p=482&k1=${created.exp18}`]) {
      const { response, bytes } = await fetchBytes(url);
      assert.equal(response.status, 200);
      assert.ok(isLoginPage(bytes.toString('utf8')) && looksLikeLogin(bytes.toString('utf8')), url);
    }
    assert.equal((await requestsFor(created.exp18)).at(-1).answer, 'login');
  });
});

test('a clerk in a browser creates an EXP on page 419', { skip: !existsSync(chromiumPath) && 'no chromium' }, async (t) => {
  await resetPortal();
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({ executablePath: chromiumPath });
  t.after(() => browser.close());
  const page = await browser.newPage();
  await page.goto(startUrl);
  await page.fill('#P101_USERNAME', 'demo');
  await page.fill('#P101_PASSWORD', 'demo123');
  await Promise.all([page.waitForURL(/f\?p=112:1:\d+/), page.press('#P101_PASSWORD', 'Enter')]);
  const session = await page.inputValue('#pInstance');

  // Types a whole row as the clerk would: the contract first, with Enter, then every item.
  async function fillForm(contract) {
    await page.goto(pageUrl(419, session));
    await page.fill('#P419_TOS_NO', contract);
    await page.press('#P419_TOS_NO', 'Enter');
    const right = await page.evaluate(() => [apex.item('P419_CURRENCY').getValue(), apex.item('P419_CONTRACT_ID').getValue()]);
    assert.deepEqual(right, ['', ''], 'the lookup takes its time');
    await page.waitForFunction(() => document.getElementById('P419_TOS_NO_STATUS').textContent === 'Contract loaded');
    assert.notEqual(await page.inputValue('#P419_CURRENCY'), '');
    for (const [id, value] of Object.entries({
      P419_IMPORTER_DESC: 'PVH CORP, NEW YORK', P419_COMMODITY_CODE: '61091000', P419_QUANTITY: '12000',
      P419_INVOICE_NO: 'KTR20263048', P419_INVOICE_AMOUNT: '48250.75', P419_BILL_LADING: 'MAEU221904',
    })) await page.fill(`#${id}`, value);
    for (const [id, value] of Object.entries({
      P419_INCOTERM: 'FOB', P419_COUNTRY_CODE: 'US', P419_UNIT_CODE: 'PCS', P419_TYPE_CODE: 'BL',
      P419_SHIP_PORT: '301', P419_SECTOR: '01', P419_SIGNATORY: 'S01',
    })) await page.selectOption(`#${id}`, value);
    await page.fill('#P419_INVOICE_DATE input', '05/03/2026');
    await page.fill('#P419_LADING_DATE input', '07/03/2026');  // the slow picker: fill waits for its input
  }

  await t.test('Create takes the typed values, the late date inputs included, and shows the new number', async () => {
    await fillForm('LC-2026-0417');
    await Promise.all([page.waitForURL(/success_msg=/), page.click('#B_CREATE')]);
    const message = await page.textContent('#APEX_SUCCESS_MESSAGE');
    const exp = message.match(/EXP No (\d{7}-\d{6}-\d{4}) created successfully\./)?.[1];
    assert.ok(exp, message);
    const record = (await admin('state')).created.at(-1);
    assert.equal(record.exp, exp);
    assert.equal(record.fields['Invoice Date'], '05/03/2026');
    assert.equal(record.fields['Transport Doc Date'], '07/03/2026');
    assert.equal(record.fields['EXP Importer Desc'], 'PVH CORP, NEW YORK');
    assert.equal(record.session, session);
  });

  await t.test('the alert-only contract raises the alert and creates nothing', async () => {
    await fillForm('LC-NOT-MINE');
    const before = await createdCount();
    // Answered from a handler set before the click: the answer page raises the alert while it
    // loads, and the click returns only once that page is there.
    const alerted = new Promise((resolve) => page.once('dialog', async (dialog) => {
      await dialog.dismiss();
      resolve(dialog.message());
    }));
    await page.click('#B_CREATE');
    assert.equal(await alerted, 'Contract is not valid for this exporter');
    assert.equal(await createdCount(), before);
  });
});

// ---------------------------------------------------------------- Duplicate Reporting (page 3)

const submit3 = (session, request, items) =>
  post({ p_flow_id: '112', p_flow_step_id: '3', p_instance: session, p_request: request, ...items });

// Search as the page posts it; a branch is followed to the page it names.
async function search3(session, ad, serial, year) {
  const response = await submit3(session, 'SEARCH', { P3_ADSCODE2: ad, P3_EXP_SERIAL2: serial, P3_EXP_YEAR2: year });
  if (response.status !== 302) return { status: response.status, html: await response.text() };
  const location = response.headers.get('location');
  return { status: 302, location, html: (await getHtml(new URL(location, origin))).html };
}

const itemValue = (html, id) => html.match(new RegExp(`<input [^>]*id="${id}"[^>]*value="([^"]*)"`))?.[1];
const dupFlagMarkup = /<div id="P3_DUP_FLAG"[^>]*><div[^>]*><input type="checkbox" id="P3_DUP_FLAG_0" name="P3_DUP_FLAG" value="Y"/;
const savedCount = async () => (await admin('state')).saved.length;

// The reported items and how each is entered.
const dupItems = {
  P3_AMOUNT_INV_CUSTOMS: 'text', P3_CMT_CUSTOMS: 'text', P3_FRIEGHT: 'text', P3_INSURANCE: 'text',
  P3_OTHER_CHARGES: 'text', P3_CUSOTM_CODE: 'select', P3_EXPORT_BILL_NUMBER: 'text', P3_EXPORT_BILL_DATE: 'date',
  P3_UNIT_CODE: 'select', P3_QUANTITY: 'text', P3_SHIP_PORT: 'select', P3_SHIP_DATE: 'date', P3_DUP_DATE: 'date',
  P3_TYPE_CODE: 'select', P3_BILL_LADING: 'text', P3_LADING_DATE: 'date', P3_BILL_DATE: 'date', P3_BILL_NO: 'text',
  P3_INVOICE_NO: 'text', P3_INVOICE_DATE: 'date',
};
const kindOf = (html, id) => {
  const tag = html.match(new RegExp(`<(input type="(\\w+)"|select|oj-input-date) id="${id}"`));
  return tag && (tag[2] ?? { select: 'select', 'oj-input-date': 'date' }[tag[1]]);
};
const disabledIn = (html) => Object.keys(dupItems)
  .filter((id) => new RegExp(`<(input|select|oj-input-date) [^>]*id="${id}"[^>]*disabled="disabled"`).test(html)).sort();

// Everything the browser posts for `exp` after a full fill and the box ticked.
const goodReport = (exp, changes = {}) => ({
  P3_ADSCODE2: exp.ad, P3_EXP_SERIAL2: exp.serial, P3_EXP_YEAR2: exp.year,
  P3_ADSCODE: exp.ad.padStart(7, '0'), P3_EXP_SERIAL: exp.serial.padStart(6, '0'), P3_EXP_YEAR: exp.year,
  P3_INVOICE_NO: 'KTR20263048', P3_INVOICE_DATE: '05/03/2026', P3_AMOUNT_INV_CUSTOMS: '48250.75',
  P3_CMT_CUSTOMS: '9650', P3_FRIEGHT: '1,200', P3_INSURANCE: '120.5', P3_OTHER_CHARGES: '0', P3_CUSOTM_CODE: '301',
  P3_EXPORT_BILL_NUMBER: '1048576', P3_EXPORT_BILL_DATE: '08/03/2026', P3_UNIT_CODE: 'PCS', P3_QUANTITY: '12000',
  P3_SHIP_PORT: '301', P3_SHIP_DATE: '09/03/2026', P3_TYPE_CODE: 'BL', P3_BILL_LADING: 'MAEU221904',
  P3_LADING_DATE: '7/3/2026', P3_BILL_NO: 'BB/EXP/2026-17', P3_BILL_DATE: '10/03/2026', P3_DUP_DATE: '15/03/2026',
  P3_DUP_FLAG: 'Y',
  ...changes,
});
const withoutUndefined = (items) => Object.fromEntries(Object.entries(items).filter(([, value]) => value !== undefined));

test('Duplicate Reporting, page 3', async (t) => {
  await resetPortal();
  const session = await signIn();
  const year = String(new Date().getFullYear());
  await submit419(session, 'CREATE', await filledForm(session));
  const created = (await admin('state')).created.at(-1);
  const seed = (query) => admin(`seed-exp?${query}`, { method: 'POST' });
  const locked = ['P3_CMT_CUSTOMS', 'P3_SHIP_DATE', 'P3_UNIT_CODE'];
  await seed(`ad=2859&serial=123&year=${year}&invoice=INV-123&disabled=${locked.join(',')}`);
  const withLocks = (await admin('state')).seeded.find((exp) => exp.serial === '123');
  assert.deepEqual(withLocks.disabled, locked);
  await seed(`ad=2859&serial=124&year=${year}&invoice=X2&user=someone`);

  await t.test('Search finds the account\'s EXPs and shows each with its serial in six digits', async () => {
    for (const [name, ad, serial, shown, invoice] of [
      ['created on 419', '2859', created.serial, created.serial, created.invoice],
      ['from the history', '2859', '138582', '138582', `KTR${year}8582`],
      ['seeded, typed with zeros and spaces', ' 0002859', '123 ', '000123', 'INV-123'],
      ['seeded, typed in six digits', '2859', '000123', '000123', 'INV-123'],
    ]) {
      const { status, location, html } = await search3(session, ad, serial, year);
      assert.equal(status, 302, name);
      assert.match(location, new RegExp(`^/ords/f\\?p=112:3:${session}:`), name);
      assert.equal(itemValue(html, 'P3_EXP_SERIAL'), shown, name);
      assert.equal(itemValue(html, 'P3_EXP_YEAR'), year, name);
      assert.equal(itemValue(html, 'P3_ADSCODE'), '0002859', name);
      assert.equal(itemValue(html, 'P3_INVOICE_NO'), invoice, name);
      assert.match(html, dupFlagMarkup, name);
      assert.deepEqual(visibleErrors(html), [], name);
    }
  });

  await t.test('another exporter\'s EXP, an unknown one or words: the search form again with "No EXP found"', async () => {
    const lastYear = String(Number(year) - 1);
    for (const [ad, serial, y] of [
      ['2859', '124', year], ['2859', '999999', year], ['2859', '123', lastYear], ['2860', '123', year],
      ['2859', '12a', year], ['2859', '123', year.slice(2)],
    ]) {
      const { status, html } = await search3(session, ad, serial, y);
      assert.equal(status, 200, serial);
      assert.deepEqual(visibleErrors(html), [`No EXP found for AD code ${ad}, serial ${serial}, year ${y}.`]);
      assert.doesNotMatch(html, /id="P3_DUP_FLAG|id="P3_EXP_SERIAL"/, serial);
      assert.equal(itemValue(html, 'P3_EXP_SERIAL2'), serial);
    }
    const { html } = await search3(session, '2859', ' ', '');
    assert.deepEqual(visibleErrors(html), ['EXP Serial must have some value.', 'EXP Year must have some value.']);
  });

  await t.test('the EXP\'s items: the twenty ids once each, lists of codes, JET date pickers with one slow', async () => {
    const { html } = await search3(session, '2859', created.serial, year);
    for (const [id, kind] of Object.entries(dupItems)) {
      assert.equal(html.split(`id="${id}"`).length - 1, 1, `${id} once`);
      assert.equal(kindOf(html, id), kind, id);
    }
    const options = (id) => [...html.match(new RegExp(`<select id="${id}"[^>]*>(.*?)</select>`, 's'))[1]
      .matchAll(/<option value="([^"]*)"[^>]*>([^<]*)<\/option>/g)].map((m) => [m[1], m[2]]);
    const customs = options('P3_CUSOTM_CODE');
    assert.deepEqual(customs[0], ['', '- Select -']);
    assert.deepEqual(customs.find(([value]) => value === '301'), ['301', '301 - Chittagong Customs House']);
    for (const id of ['P3_CUSOTM_CODE', 'P3_UNIT_CODE', 'P3_SHIP_PORT', 'P3_TYPE_CODE']) {
      assert.ok(options(id).length > 2, id);
      for (const [value, text] of options(id).slice(1)) assert.ok(value && text.startsWith(`${value} - `), `${id}: ${text}`);
    }
    const buildMs = Object.fromEntries([...html.matchAll(/<oj-input-date id="(\w+)"[^>]*data-sim-build-ms="(\d+)"/g)]
      .map((m) => [m[1], Number(m[2])]));
    assert.equal(buildMs.P3_EXPORT_BILL_DATE, slowDateMs);
    for (const [id, ms] of Object.entries(buildMs)) if (id !== 'P3_EXPORT_BILL_DATE') assert.ok(ms > 0 && ms < slowDateMs, id);
  });

  await t.test('items seeded as disabled are disabled on that EXP only', async () => {
    assert.deepEqual(disabledIn((await search3(session, '2859', '123', year)).html), locked);
    assert.deepEqual(disabledIn((await search3(session, '2859', created.serial, year)).html), []);
  });

  await t.test('Apply Changes with good values saves the items as posted; the EXP page then says so and shows them', async () => {
    // The browser posts no disabled item.
    const lockedForm = withoutUndefined(goodReport(withLocks, Object.fromEntries(locked.map((id) => [id, undefined]))));
    for (const [exp, form] of [[created, goodReport(created)], [withLocks, lockedForm]]) {
      const before = await savedCount();
      const response = await submit3(session, 'SAVE', form);
      assert.equal(response.status, 302, exp.exp);
      const saved = (await admin('state')).saved;
      assert.equal(saved.length, before + 1);
      assert.deepEqual(saved.at(-1), {
        exp: exp.exp, exp18: exp.exp18, ad: '2859', serial: exp.serial, year, user: 'demo', session, ack: true, items: form,
      });
      const { html } = await getHtml(new URL(response.headers.get('location'), origin));
      assert.match(html, new RegExp(`id="t_Alert_Success">Duplicate reporting of EXP ${exp.exp} saved\\.<`));
      assert.equal(itemValue(html, 'P3_FRIEGHT'), '1,200');
      assert.match(html, /<select id="P3_CUSOTM_CODE"[^>]*>.*?<option value="301" selected="selected">/s);
      assert.match(html, /<oj-input-date id="P3_EXPORT_BILL_DATE"[^>]*value="08\/03\/2026"/);
      assert.match(html, /id="P3_DUP_FLAG_0" name="P3_DUP_FLAG" value="Y" checked="checked"/);
    }
  });

  await t.test('a refused Apply Changes comes back with the values and the APEX error box; nothing is saved', async () => {
    const cases = [
      ['the box not ticked', { P3_DUP_FLAG: undefined }, ['Duplicate Received must have some value.']],
      ['words in numbers', { P3_FRIEGHT: 'nil', P3_QUANTITY: '12 000 pcs' },
        ['Frieght Amount must be numeric.', 'Quantity must be numeric.']],
      ['dates not day/month/year', { P3_DUP_DATE: '2026-03-15', P3_INVOICE_DATE: '31/02/2026' },
        ['Invoice Date must be a valid date (DD/MM/YYYY).', 'Acknowledge/Duplicate Date must be a valid date (DD/MM/YYYY).']],
      ['a required list left at - Select -', { P3_CUSOTM_CODE: '' }, ['Custom Office must have some value.']],
      ['the slow date picker never built (not posted)', { P3_EXPORT_BILL_DATE: undefined },
        ['Bill of Export Date must have some value.']],
    ];
    const before = await savedCount();
    for (const [name, changes, errors] of cases) {
      const response = await submit3(session, 'SAVE', withoutUndefined(goodReport(created, changes)));
      assert.equal(response.status, 200, name);
      const html = await response.text();
      assert.deepEqual(visibleErrors(html), errors, name);
      assert.equal(itemValue(html, 'P3_BILL_LADING'), 'MAEU221904', name);
      assert.equal(itemValue(html, 'P3_EXP_SERIAL'), created.serial, name);
      assert.match(html, dupFlagMarkup, name);
    }
    const other = { ad: '2859', serial: '124', year };
    const response = await submit3(session, 'SAVE', goodReport(other));
    const html = await response.text();
    assert.deepEqual(visibleErrors(html), [`No EXP found for AD code 0002859, serial 000124, year ${year}.`]);
    assert.doesNotMatch(html, /id="P3_DUP_FLAG/);
    assert.equal(await savedCount(), before);
  });

  await t.test('Action Processed mode: saved, and the page again with only the words, outside any message box', async () => {
    assert.deepEqual(await admin('dup-mode?mode=processed', { method: 'POST' }), { mode: 'processed', message: '' });
    const before = await savedCount();
    const response = await submit3(session, 'SAVE', goodReport(created, { P3_BILL_NO: 'BB-2' }));
    assert.equal(response.status, 200);
    const html = await response.text();
    assert.equal(await savedCount(), before + 1);
    assert.match(textOf(html), /^Action Processed\.$/m);
    assert.match(html, /<div id="APEX_SUCCESS_MESSAGE" class="apex-page-success u-hidden"><\/div>/);
    assert.deepEqual(visibleErrors(html), []);
    assert.equal(itemValue(html, 'P3_BILL_NO'), 'BB-2', 'the saved report');
  });

  await t.test('refusing modes: a submit that comes despite the page script gets the same refusal; nothing is saved', async () => {
    for (const [mode, usual, shows] of [
      ['error-in-place', 'Duplicate reporting of this EXP is locked by your AD branch.',
        (html, text) => assert.deepEqual(visibleErrors(html), [text])],
      ['alert', 'This EXP is being changed by another user. Try again later.', (html, text) => {
        assert.ok(html.includes(`alert(${JSON.stringify(text)});`));
        assert.deepEqual(visibleErrors(html), []);
      }],
    ]) {
      for (const [query, text] of [[`mode=${mode}`, usual], [`mode=${mode}&message=ORA-20001%3A+locked`, 'ORA-20001: locked']]) {
        assert.deepEqual(await admin(`dup-mode?${query}`, { method: 'POST' }), { mode, message: text });
        const before = await savedCount();
        const response = await submit3(session, 'SAVE', goodReport(created));
        assert.equal(response.status, 200, query);
        shows(await response.text(), text);
        assert.equal(await savedCount(), before, query);
      }
    }
    await resetPortal();
    assert.equal((await admin('state')).dupMode, 'success');
  });
});

test('a clerk in a browser reports a duplicate on page 3', { skip: !existsSync(chromiumPath) && 'no chromium' }, async (t) => {
  await resetPortal();
  const year = String(new Date().getFullYear());
  await admin(`seed-exp?ad=2859&serial=777&year=${year}&invoice=INV-777`, { method: 'POST' });
  await admin(`seed-exp?ad=2859&serial=778&year=${year}&disabled=P3_CMT_CUSTOMS,P3_SHIP_DATE`, { method: 'POST' });
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({ executablePath: chromiumPath });
  t.after(() => browser.close());
  const page = await browser.newPage();
  await page.goto(startUrl);
  await page.fill('#P101_USERNAME', 'demo');
  await page.fill('#P101_PASSWORD', 'demo123');
  await Promise.all([page.waitForURL(/f\?p=112:1:\d+/), page.press('#P101_PASSWORD', 'Enter')]);
  const session = await page.inputValue('#pInstance');

  async function openExp(serial) {
    await page.goto(pageUrl(3, session));
    await page.fill('#P3_ADSCODE2', '2859');
    await page.fill('#P3_EXP_SERIAL2', serial);
    await page.fill('#P3_EXP_YEAR2', year);
    await Promise.all([page.waitForURL(/P3_EXP_YEAR2/), page.click('#B_SEARCH')]);
  }

  const typed = {
    P3_INVOICE_NO: 'KTR-777', P3_AMOUNT_INV_CUSTOMS: '48250.75', P3_CMT_CUSTOMS: '9650', P3_FRIEGHT: '0',
    P3_INSURANCE: '120.5', P3_OTHER_CHARGES: '0', P3_EXPORT_BILL_NUMBER: '1048576', P3_QUANTITY: '12000',
    P3_BILL_LADING: 'MAEU221904', P3_BILL_NO: 'BB-777',
  };
  const chosen = { P3_CUSOTM_CODE: '301', P3_UNIT_CODE: 'PCS', P3_SHIP_PORT: '201', P3_TYPE_CODE: 'BL' };
  const dates = {
    P3_INVOICE_DATE: '05/03/2026', P3_EXPORT_BILL_DATE: '08/03/2026', P3_SHIP_DATE: '09/03/2026',
    P3_LADING_DATE: '07/03/2026', P3_BILL_DATE: '10/03/2026', P3_DUP_DATE: '15/03/2026',
  };
  // Enters every item the page lets the clerk change and ticks the box.
  async function fillAll(disabled = []) {
    for (const [id, value] of Object.entries(typed)) if (!disabled.includes(id)) await page.fill(`#${id}`, value);
    for (const [id, value] of Object.entries(chosen)) if (!disabled.includes(id)) await page.selectOption(`#${id}`, value);
    for (const [id, value] of Object.entries(dates)) if (!disabled.includes(id)) await page.fill(`#${id} input`, value);
    await page.check('#P3_DUP_FLAG_0');
  }
  const lastSaved = async () => (await admin('state')).saved.at(-1);

  await t.test('the date pickers take a value only once built, Bill of Export Date last', async () => {
    await openExp('777');
    assert.equal(await page.inputValue('#P3_EXP_SERIAL'), '000777');
    const setAndRead = (ids) => page.evaluate((list) => list.map((id) => {
      apex.item(id).setValue('08/03/2026');
      return apex.item(id).getValue();
    }), ids);
    await page.waitForSelector('#P3_DUP_DATE input');
    assert.equal(await page.$('#P3_EXPORT_BILL_DATE input'), null, 'the slow picker is still building');
    assert.deepEqual(await setAndRead(['P3_DUP_DATE', 'P3_EXPORT_BILL_DATE']), ['08/03/2026', '']);
    await page.waitForSelector('#P3_EXPORT_BILL_DATE input');
    assert.deepEqual(await setAndRead(['P3_EXPORT_BILL_DATE']), ['08/03/2026']);
  });

  await t.test('Apply Changes posts what the clerk entered, the slow date included, and reloads with the success box', async () => {
    await openExp('777');
    await fillAll();
    await Promise.all([page.waitForURL(/success_msg=/), page.click('#B_SAVE')]);
    assert.equal((await page.textContent('#APEX_SUCCESS_MESSAGE')).trim(), `Duplicate reporting of EXP 0002859-000777-${year} saved.`);
    const record = await lastSaved();
    assert.equal(record.serial, '777');
    assert.equal(record.ack, true);
    for (const [id, value] of Object.entries({ ...typed, ...chosen, ...dates })) assert.equal(record.items[id], value, id);
    assert.equal(await page.inputValue('#P3_EXPORT_BILL_DATE input'), '08/03/2026', 'the saved report is shown');
  });

  await t.test('disabled items cannot be changed and are not posted', async () => {
    await openExp('778');
    assert.ok(await page.isDisabled('#P3_CMT_CUSTOMS'));
    await page.waitForSelector('#P3_SHIP_DATE input');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('P3_SHIP_DATE').disabled,
      document.querySelector('#P3_SHIP_DATE input').disabled, document.getElementById('P3_FRIEGHT').disabled]), [true, true, false]);
    await fillAll(['P3_CMT_CUSTOMS', 'P3_SHIP_DATE']);
    await Promise.all([page.waitForURL(/success_msg=/), page.click('#B_SAVE')]);
    const record = await lastSaved();
    assert.equal(record.serial, '778');
    assert.ok(!('P3_CMT_CUSTOMS' in record.items) && !('P3_SHIP_DATE' in record.items), Object.keys(record.items).join());
    assert.equal(record.items.P3_EXPORT_BILL_DATE, '08/03/2026');
  });

  await t.test('error-in-place: the error box appears on the same page and nothing is submitted', async () => {
    await admin('dup-mode?mode=error-in-place', { method: 'POST' });
    await openExp('777');
    await fillAll();
    const before = await savedCount();
    const submits = [];
    page.on('request', (request) => { if (request.url().includes('wwv_flow.accept')) submits.push(request.url()); });
    await page.evaluate(() => { window.samePage = true; });
    await page.click('#B_SAVE');
    await page.waitForSelector('#APEX_ERROR_MESSAGE .htmldbStdErr');
    assert.equal(await page.textContent('#APEX_ERROR_MESSAGE .htmldbStdErr'), 'Duplicate reporting of this EXP is locked by your AD branch.');
    assert.equal(await page.evaluate(() => window.samePage), true);
    assert.deepEqual(submits, []);
    assert.equal(await savedCount(), before);
  });

  await t.test('alert: the alert first, then the EXP page loads again without a message; nothing is saved', async () => {
    await admin('dup-mode?mode=alert', { method: 'POST' });
    await openExp('777');
    await fillAll();
    const before = await savedCount();
    await page.evaluate(() => { window.samePage = true; });
    const messages = [];
    page.once('dialog', (dialog) => {
      messages.push(dialog.message());
      dialog.accept();
    });
    await Promise.all([page.waitForEvent('load'), page.click('#B_SAVE')]);
    assert.deepEqual(messages, ['This EXP is being changed by another user. Try again later.']);
    assert.equal(await page.evaluate(() => window.samePage), undefined);
    assert.equal((await page.textContent('#APEX_ERROR_MESSAGE')).trim(), '');
    assert.equal(await page.inputValue('#P3_EXP_SERIAL'), '000777');
    assert.equal(await savedCount(), before);
  });

  await t.test('processed: the answer page holds the words Action Processed. and no message box', async () => {
    await admin('dup-mode?mode=processed', { method: 'POST' });
    await openExp('777');
    await fillAll();
    const before = await savedCount();
    await Promise.all([page.waitForURL(/wwv_flow\.accept/), page.click('#B_SAVE')]);
    assert.match(await page.innerText('body'), /Action Processed\./);
    assert.equal((await page.textContent('#APEX_SUCCESS_MESSAGE')).trim(), '');
    assert.equal(await savedCount(), before + 1);
  });
  await resetPortal();
});
