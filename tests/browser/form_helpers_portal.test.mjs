// The form helpers on the practice portal's EXP Issue (419) and Duplicate
// Reporting (3) pages: every label the tools use leads to its item, lists take
// code-and-name options, the slow JET date item takes its date, Create submits.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { spawnPortal } from '../../portal-sim/start_portal.mjs';
import { browserSuite, bundledScript } from './harness.mjs';

const env = browserSuite();
const withHelpers = bundledScript(`
  import './start.js';
  import { findField, findCreate, clickCreate, setValue, setDateWhenReady } from './form_helpers.js';
  window.helpers = { findField: findField, findCreate: findCreate, clickCreate: clickCreate,
    setValue: setValue, setDateWhenReady: setDateWhenReady };
`);

const portalBinary = path.resolve(process.env.FORMIQA_BUILD || 'build', 'portal-sim', 'formiqa-portal');
let portal;
let startUrl;

function stopPortal() {
  if (portal && portal.exitCode === null && portal.signalCode === null) process.kill(portal.pid, 'SIGTERM');
}

before(async () => {
  ({ child: portal, url: startUrl } = await spawnPortal(portalBinary));
});
after(stopPortal);
process.on('exit', stopPortal);

// Signs in as the demo user through the login form; answers the page and the session.
async function signedIn() {
  const { page } = await env.open(startUrl, { script: withHelpers, portalOrigin: new URL(startUrl).origin });
  await page.fill('#P101_USERNAME', 'demo');
  await page.fill('#P101_PASSWORD', 'demo123');
  await Promise.all([page.waitForURL(/f\?p=112:1:\d+/), page.getByRole('button', { name: 'Sign In' }).click()]);
  return { page, session: await page.inputValue('#pInstance') };
}

const pageUrl = (page, session, rest = '') => `${new URL(startUrl).origin}/ords/f?p=112:${page}:${session}${rest}`;

// Sets the slow date item as soon as the page has loaded; answers what the page holds and how long it took.
function setSlowDate(page, itemId) {
  return page.evaluate(async (id) => {
    const builtAtCall = !!document.querySelector('#' + id + ' input:not([type=hidden])');
    const held = await helpers.setDateWhenReady(id, '05/03/2026', Date.now() + 6000);
    return { held, builtAtCall, value: apex.item(id).getValue() };
  }, itemId);
}

// The item each label leads to (a JET date's inner input counts as its component).
function itemsOf(page, labels) {
  return page.evaluate((all) => Object.fromEntries(all.map((label) => {
    const control = helpers.findField(label);
    return [label, control && (control.closest('oj-input-date') || control).id];
  })), labels);
}

const issueLabels = {
  'Master LC/Contract No': 'P419_TOS_NO',
  'EXP Importer Desc': 'P419_IMPORTER_DESC',
  'Commodity Code': 'P419_COMMODITY_CODE',
  'Incoterm Used': 'P419_INCOTERM',
  'Country Code': 'P419_COUNTRY_CODE',
  Unit: 'P419_UNIT_CODE',
  Quantity: 'P419_QUANTITY',
  'Invoice No': 'P419_INVOICE_NO',
  'Invoice Date': 'P419_INVOICE_DATE',
  'Invoice Amount': 'P419_INVOICE_AMOUNT',
  'CMT Amount': 'P419_CMT_AMOUNT',
  Frieght: 'P419_FRIEGHT',
  Insurance: 'P419_INSURANCE',
  'Other Charges': 'P419_OTHER_CHARGES',
  'Name of Carrier/Vessel': 'P419_CARRIER',
  'Destination Port': 'P419_DEST_PORT',
  'Transport Doc Type': 'P419_TYPE_CODE',
  'Transport Doc No': 'P419_BILL_LADING',
  'Transport Doc Date': 'P419_LADING_DATE',
  'Port of Shipment': 'P419_SHIP_PORT',
  Sector: 'P419_SECTOR',
  Signatory: 'P419_SIGNATORY',
  Remarks: 'P419_REMARKS',
};

test('page 419, EXP Issue', async () => {
  const { page, session } = await signedIn();
  await page.goto(pageUrl(419, session));

  const date = await setSlowDate(page, 'P419_LADING_DATE');
  assert.equal(date.held, '05/03/2026');
  assert.equal(date.value, '05/03/2026');
  assert.equal(date.builtAtCall, false, 'the date item is built late');

  assert.deepEqual(await itemsOf(page, Object.keys(issueLabels)), issueLabels);

  const picked = await page.evaluate(() => {
    const list = helpers.findField('Port of Shipment');
    return { code: helpers.setValue(list, 'select', 'Chittagong Customs House'), value: list.value };
  });
  assert.deepEqual(picked, { code: 'ok', value: '301' });

  const submitted = page.waitForRequest((r) => r.url().endsWith('/ords/wwv_flow.accept'));
  await page.evaluate(() => helpers.clickCreate(helpers.findCreate('Create')));
  const form = new URLSearchParams((await submitted).postData());
  assert.equal(form.get('p_request'), 'CREATE');
  assert.equal(form.get('P419_LADING_DATE'), '05/03/2026');
  assert.equal(form.get('P419_SHIP_PORT'), '301');
});

const duplicateLabels = {
  'AD Code': 'P3_ADSCODE2',
  'Invoice Amount Confirmed By Customs': 'P3_AMOUNT_INV_CUSTOMS',
  'CMT Amount Confirmed by Customs': 'P3_CMT_CUSTOMS',
  'Frieght Amount': 'P3_FRIEGHT',
  'Insurance Amount': 'P3_INSURANCE',
  'Other Charges': 'P3_OTHER_CHARGES',
  'Custom Office': 'P3_CUSOTM_CODE',
  'Bill of Export Number (Number Only)': 'P3_EXPORT_BILL_NUMBER',
  'Bill of Export Number': 'P3_EXPORT_BILL_NUMBER',
  'Bill of Export Date': 'P3_EXPORT_BILL_DATE',
  Unit: 'P3_UNIT_CODE',
  Quantity: 'P3_QUANTITY',
  'Port of Shipment': 'P3_SHIP_PORT',
  'Shipment Date': 'P3_SHIP_DATE',
  'Acknowledge/Duplicate Date': 'P3_DUP_DATE',
  'Transport Doc Type': 'P3_TYPE_CODE',
  'Transport Doc No': 'P3_BILL_LADING',
  'Transport Document Date': 'P3_LADING_DATE',
  "Bank's Bill Date": 'P3_BILL_DATE',
  "Bank's Bill No.": 'P3_BILL_NO',
  'Invoice No': 'P3_INVOICE_NO',
  'Invoice Date': 'P3_INVOICE_DATE',
};

test('page 3, Duplicate Reporting with an EXP shown', async () => {
  const { page, session } = await signedIn();
  // One of the EXPs the practice portal's account holds from the start.
  const year = new Date().getFullYear();
  await page.goto(pageUrl(3, session, `::NO::P3_ADSCODE2,P3_EXP_SERIAL2,P3_EXP_YEAR2:2859,138582,${year}`));

  const date = await setSlowDate(page, 'P3_EXPORT_BILL_DATE');
  assert.equal(date.held, '05/03/2026');
  assert.equal(date.value, '05/03/2026');
  assert.equal(date.builtAtCall, false, 'the date item is built late');

  assert.deepEqual(await itemsOf(page, Object.keys(duplicateLabels)), duplicateLabels);
  assert.equal(await page.evaluate(() => helpers.findCreate('SAVE').id), 'B_SAVE');
});
