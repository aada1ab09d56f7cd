// The practice portal's Duplicate Reporting (page 3): Search, the items of the EXP found, Apply
// Changes with its checks, and a clerk reporting a duplicate in a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import {
  usePracticePortal, chromiumPath, noChromium, origin, slowDateMs, pageUrl, getHtml, signIn, admin, resetPortal,
  signInInBrowser, submit419, filledForm, visibleErrors, textOf, submit3
} from './portal.mjs';

usePracticePortal();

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

test('a clerk in a browser reports a duplicate on page 3', { skip: noChromium }, async (t) => {
  await resetPortal();
  const year = String(new Date().getFullYear());
  await admin(`seed-exp?ad=2859&serial=777&year=${year}&invoice=INV-777`, { method: 'POST' });
  await admin(`seed-exp?ad=2859&serial=778&year=${year}&disabled=P3_CMT_CUSTOMS,P3_SHIP_DATE`, { method: 'POST' });
  const browser = await chromium.launch({ executablePath: chromiumPath });
  t.after(() => browser.close());
  const page = await browser.newPage();
  const session = await signInInBrowser(page);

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
