// The side panel's Settings view, driven as a clerk drives it: what it sends the host, where a
// refusal shows, and Pick on the page on a portal form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';

const env = browserSuite();

// A portal form as the EXP Issue page prints it: labels in cells, a date with its picker button,
// and the portal's own handlers, which count every click and press they see.
const FORM_PAGE = '<!doctype html><title>EXP portal</title><body><table>' +
  '<tr><td><label for="P419_INVOICE_NO">Invoice  Number<span class="req">*</span>:</label></td>' +
  '<td><input id="P419_INVOICE_NO"></td></tr>' +
  '<tr><td><span>Invoice Date</span></td><td><input id="P419_INVOICE_DATE"><button type="button" id="cal">Cal</button></td></tr>' +
  '<tr><td colspan="2" id="note">Fields marked * are required</td></tr></table>' +
  '<script>window.__seen = 0; for (const t of ["mousedown", "click"]) document.addEventListener(t, () => window.__seen++, true);' +
  'document.getElementById("P419_INVOICE_NO").addEventListener("mousedown", () => window.__seen++);</script></body>';

function snapshot(over = {}) {
  return {
    version: '1.4.0', view: 'portal', tool: 'issue', running: '', stopping: false,
    page: { portal: true, hasForm: true, hasDup: true, isLogin: false, session: '7001' },
    formUrl: true, dupUrl: true, credPrompt: '', accts: [], logs: [],
    issue: null, dup: null, dl: { rows: [], done: 0 }, ...over,
  };
}

const field = (label, col, type, changed = false) => ({ label, col, type, changed, builtIn: true });

function issueView(over = {}) {
  return {
    tool: 'issue',
    contract: { label: 'Master LC/Contract No', col: 3, labelChanged: false, colChanged: false },
    fields: [field('EXP Importer Desc', 4, 'text'), field('Invoice No', 10, 'text'), field('Invoice Date', 11, 'date')],
    waits: [{ key: 'contract_wait', name: 'Wait after the contract number', value: 3500, min: 100, max: 120000, changed: false }],
    waitMode: { value: 'ready', changed: false },
    kinds: [['text', 'Text'], ['select', 'List'], ['date', 'Date']],
    modes: [['ready', 'When the portal is ready'], ['fixed', 'Fixed pauses']],
    columns: [],
    ...over,
  };
}

function dupView() {
  return {
    tool: 'dup',
    fields: [{ item: 'P3_INVOICE_NO', cols: ['Invoice No'], type: 'text', changed: false, builtIn: true, inSheet: true }],
    waits: [], waitMode: { value: 'ready', changed: false },
    kinds: [['num', 'Number'], ['text', 'Text']], modes: [['ready', 'When the portal is ready']], headings: [],
  };
}

async function openSettings(tool, view, page = FORM_PAGE) {
  const { page: tab, host } = await env.open(env.portal.page('/ords/f', page));
  const first = await host.waitFor('call', (m) => m.name === 'state');
  await host.answer(first.id, true, snapshot({ tool }));
  await tab.click(`[data-a="settingsOpen"][data-tool="${tool}"]`);
  await answerNext(host, tool === 'issue' ? 'issueSettings' : 'dupSettings', { value: view });
  await tab.waitForSelector('.xp-set-top');
  return { page: tab, host };
}

async function answerNext(host, name, { value = true, error } = {}) {
  const call = await host.waitFor('call', (m) => m.name === name && !m.answered);
  call.answered = true;
  await host.answer(call.id, !error, error ?? value);
  return call.args;
}

async function callsOf(host, name) {
  await host.settle();
  return host.sent('call').filter((m) => m.name === name).map((m) => m.args);
}

// A list moved by the clerk's own key, as only the clerk's input acts (a script's choice is untrusted).
async function choose(page, selector, key) {
  await page.focus(selector);
  await page.keyboard.press(key);
}

const picking = (page) => page.evaluate(() => document.documentElement.classList.contains('xp-pick-on'));

test('a change goes to the host; a refusal stays beside its field with what was typed; Back returns', async () => {
  const { page, host } = await openSettings('issue', issueView());
  assert.equal(await page.inputValue('#xp-set-f-1-label'), 'Invoice No');
  assert.equal(await page.inputValue('#xp-set-f-1-col'), 'J', 'without a sheet the column is a letter');

  await page.fill('#xp-set-f-1-label', ' ');
  await page.press('#xp-set-f-1-label', 'Enter');
  assert.deepEqual(await answerNext(host, 'issueSettingSet', { error: 'The label cannot be empty' }),
    { field: 1, key: 'label', value: ' ' });
  await page.waitForSelector('.xp-err');
  assert.equal(await page.$eval('[data-err="f.1.label"]', (e) => e.textContent), 'The label cannot be empty');
  assert.equal(await page.inputValue('#xp-set-f-1-label'), ' ');

  await page.fill('#xp-set-f-1-label', 'Invoice Number');
  await page.press('#xp-set-f-1-label', 'Tab');
  const changed = issueView({ fields: [field('EXP Importer Desc', 4, 'text'), field('Invoice Number', 10, 'text', true),
    field('Invoice Date', 11, 'date')] });
  await answerNext(host, 'issueSettingSet', { value: changed });
  await page.waitForSelector('.xp-sf.xp-changed [data-a="setReset"]');
  assert.equal(await page.$$eval('.xp-err', (e) => e.length), 0);

  await choose(page, '#xp-set-f-2-type', 'ArrowUp');
  assert.deepEqual(await answerNext(host, 'issueSettingSet', { value: changed }), { field: 2, key: 'type', value: 'select' });
  await page.click('.xp-changed [data-a="setReset"]');
  assert.deepEqual(await answerNext(host, 'issueSettingReset', { value: issueView() }), { field: 1 });

  await page.click('[data-a="setBack"]');
  await page.waitForSelector('#xp-file', { state: 'attached' });
  assert.equal(await page.$$eval('.xp-set-top', (e) => e.length), 0);
});

test('with a sheet loaded the column is chosen among its columns', async () => {
  const columns = [{ n: 1, name: 'A · Sl' }, { n: 2, name: 'B · Invoice' }];
  const { page, host } = await openSettings('issue', issueView({ columns }));
  assert.deepEqual(await page.$$eval('#xp-set-f-1-col option', (os) => os.map((o) => o.textContent)),
    ['J (not in the sheet)', 'A · Sl', 'B · Invoice']);
  await choose(page, '#xp-set-f-1-col', 'ArrowDown');
  assert.deepEqual(await answerNext(host, 'issueSettingSet', { value: issueView({ columns }) }), { field: 1, key: 'col', value: '1' });
});

test('Pick on the page takes the label the fill finds the clicked field by; the portal sees none of it', async () => {
  const { page, host } = await openSettings('issue', issueView());
  await page.click('[data-a="setPick"][data-set-id="f.1.label"]');
  assert.equal(await picking(page), true);
  // A click the portal's own script makes is no pick.
  await page.evaluate(() => document.getElementById('P419_INVOICE_NO').click());
  assert.equal(await picking(page), true);
  await page.evaluate(() => { window.__seen = 0; });

  await page.click('#P419_INVOICE_NO');
  assert.deepEqual(await answerNext(host, 'issueSettingSet', { value: issueView() }),
    { field: 1, key: 'label', value: 'Invoice Number' });
  assert.equal(await page.evaluate(() => window.__seen), 0);
  assert.equal(await picking(page), false);

  await page.click('[data-a="setPick"][data-set-id="f.2.label"]');
  await page.click('#cal');   // the date picker's button beside the field
  assert.deepEqual(await answerNext(host, 'issueSettingSet', { value: issueView() }),
    { field: 2, key: 'label', value: 'Invoice Date' });

  await page.click('[data-a="setPick"][data-set-id="contract_label"]');
  await page.click('#note');  // no field there: the pick waits on
  assert.equal(await picking(page), true);
  await page.keyboard.press('Escape');
  assert.equal(await picking(page), false);
  await page.click('[data-a="setPick"][data-set-id="contract_label"]');
  await page.click('[data-a="setPick"][data-set-id="contract_label"]');  // a second press cancels
  assert.equal(await picking(page), false);
  await page.click('#P419_INVOICE_NO');
  assert.ok(await page.evaluate(() => window.__seen) > 0, 'after the pick the portal has its clicks again');
  assert.equal((await callsOf(host, 'issueSettingSet')).length, 2);
});

test('Pick on the Duplicate Reporting settings takes the clicked field\'s item', async () => {
  const { page, host } = await openSettings('dup', dupView());
  await page.click('[data-a="setPick"][data-set-id="f.0.item"]');
  await page.click('label[for="P419_INVOICE_NO"]');
  assert.deepEqual(await answerNext(host, 'dupSettingSet', { value: dupView() }),
    { field: 0, key: 'item', value: 'P419_INVOICE_NO' });
});
