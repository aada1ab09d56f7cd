// The practice portal for the tests of its pages: one portal per test file, on a free port, and
// what the tests say to it: the address of a page, a sign-in over HTTP or in a browser, the admin
// endpoints, and the EXP Issue form as the browser posts it.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { spawnPortal } from '../../portal-sim/start_portal.mjs';

const buildDir = process.env.FORMIQA_BUILD || 'build';
const portalBinary = path.resolve(buildDir, 'portal-sim', 'formiqa-portal');
export const chromiumPath = '/usr/bin/chromium';
export const noChromium = !existsSync(chromiumPath) && 'no chromium';

export let startUrl; // http://127.0.0.1:PORT/ords/f?p=112
export let origin;   // http://127.0.0.1:PORT

export const lookupMs = 400;
export const slowDateMs = 1500;

// Starts the file's portal before its tests and ends it after them, also when the run is stopped
// early (a signal or an uncaught error), so no portal is left behind.
export function usePracticePortal() {
  let portal;
  const stopPortal = () => {
    if (portal && portal.exitCode === null && portal.signalCode === null) process.kill(portal.pid, 'SIGTERM');
  };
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
  process.on('exit', stopPortal);
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.once(signal, () => {
      stopPortal();
      process.exit(1);
    });
  }
  after(stopPortal);
}

export const pageUrl = (page, session = '') => `${origin}/ords/f?p=112:${page}:${session}`;
export const getHtml = async (url) => {
  const response = await fetch(url, { redirect: 'manual' });
  return { status: response.status, html: await response.text() };
};
export const isLoginPage = (html) => /type="password"/.test(html) && /id="P101_USERNAME"/.test(html);
export const sessionOf = (html) => html.match(/name="p_instance" value="(\d*)" id="pInstance"/)?.[1];

export function submitLogin(user, password) {
  const body = new URLSearchParams({
    p_flow_id: '112', p_flow_step_id: '101', p_instance: '', p_request: 'LOGIN',
    P101_USERNAME: user, P101_PASSWORD: password,
  });
  return fetch(`${origin}/ords/wwv_flow.accept`, { method: 'POST', body, redirect: 'manual' });
}

export async function signIn(user = 'demo', password = 'demo123') {
  const response = await submitLogin(user, password);
  assert.equal(response.status, 302);
  const session = response.headers.get('location').match(/^\/ords\/f\?p=112:1:(\d+):/)?.[1];
  assert.ok(session, `no session in ${response.headers.get('location')}`);
  return session;
}

export const admin = (what, init) => fetch(`${origin}/admin/${what}`, init).then((r) => r.json());
// Unlocks the user and ends every session.
export const resetPortal = () => admin('reset', { method: 'POST' });

// Signs in as the demo user through the login form in `page`, as a clerk does; answers the session.
export async function signInInBrowser(page) {
  await page.goto(startUrl);
  await page.fill('#P101_USERNAME', 'demo');
  await page.fill('#P101_PASSWORD', 'demo123');
  await Promise.all([page.waitForURL(/f\?p=112:1:\d+/), page.press('#P101_PASSWORD', 'Enter')]);
  return page.inputValue('#pInstance');
}

// ---------------------------------------------------------------- forms posted as the browser posts them

export const post = (body) => fetch(`${origin}/ords/wwv_flow.accept`, { method: 'POST', body: new URLSearchParams(body), redirect: 'manual' });
export const submit419 = (session, request, items) =>
  post({ p_flow_id: '112', p_flow_step_id: '419', p_instance: session, p_request: request, ...items });

export async function loadContract(session, contract) {
  const body = new URLSearchParams({
    p_flow_id: '112', p_flow_step_id: '419', p_instance: session,
    p_request: 'APPLICATION_PROCESS=LOAD_CONTRACT', x01: contract,
  });
  return (await fetch(`${origin}/ords/wwv_flow.ajax`, { method: 'POST', body })).json();
}

// A complete form for `contract`, as the browser posts it after the lookup.
export async function filledForm(session, contract = 'LC-2026-0417', changes = {}) {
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

export const visibleErrors = (html) =>
  [...(html.match(/<div id="APEX_ERROR_MESSAGE" class="apex-page-error">.*?<\/ul>/s)?.[0] ?? '')
    .matchAll(/<li class="htmldbStdErr">([^<]*)<\/li>/g)].map((m) => m[1]);
export const createdCount = async () => (await admin('state')).created.length;
// The EXP numbers a text shows in the forms the program reads them in (EXP followed by the number).
export const expNumbersIn = (text) => [...text.matchAll(/EXP[^0-9\n]{0,40}?(\d[\d\-/]{7,}\d)/gi)].map((m) => m[1]);
export const textOf = (html) => html.replace(/<script[\s\S]*?<\/script>|<style[\s\S]*?<\/style>/g, '').replace(/<[^>]+>/g, '\n');
export const submit3 = (session, request, items) =>
  post({ p_flow_id: '112', p_flow_step_id: '3', p_instance: session, p_request: request, ...items });
