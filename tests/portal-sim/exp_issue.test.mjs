// The practice portal's EXP Issue page (419): the contract lookup, amounts formatted by the
// server, Create with its answers and failures, and a clerk creating an EXP in a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import {
  usePracticePortal, chromiumPath, noChromium, origin, pageUrl, getHtml, isLoginPage, signIn, admin, resetPortal,
  signInInBrowser, submit419, loadContract, filledForm, visibleErrors, createdCount, expNumbersIn, textOf
} from './portal.mjs';

usePracticePortal();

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

test('a clerk in a browser creates an EXP on page 419', { skip: noChromium }, async (t) => {
  await resetPortal();
  const browser = await chromium.launch({ executablePath: chromiumPath });
  t.after(() => browser.close());
  const page = await browser.newPage();
  const session = await signInInBrowser(page);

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
