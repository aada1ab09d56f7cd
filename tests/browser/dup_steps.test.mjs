// The EXP Duplicate steps dupSearch, dupCheck, dupFill, dupSave and dupResult,
// run through the real dispatcher on a small page that behaves like page 3.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';

const env = browserSuite();

// A small apex client: item() records setValue calls and writes the value into the
// node (into a JET date's inner input once it is built); an item with data-fails
// throws, a date with data-refuses never takes a value. submit() records the request.
// JET dates with data-build-after get their inner input that many ms after load.
const apexScript = `
<script>
  window.calls = [];
  window.submitted = [];
  function holder(node) { return node && node.tagName === 'OJ-INPUT-DATE' ? node.querySelector('input:not([type=hidden])') : node; }
  window.apex = {
    item: function (id) {
      var node = document.getElementById(id);
      return { node: node,
        getValue: function () { var h = holder(node); return h ? h.value : ''; },
        setValue: function (v) {
          calls.push(id + '=' + v);
          if (node.dataset.fails) throw new Error(node.dataset.fails);
          var h = holder(node);
          if (h && !node.dataset.refuses) h.value = v;
        } };
    },
    submit: function (request) { submitted.push(request); if (window.afterSubmit) afterSubmit(request); }
  };
  function buildDate(el) {
    el.innerHTML = '<input type="hidden"><input class="oj-inputdatetime-input">';
    if (el.dataset.refuses) el.lastChild.addEventListener('change', function (e) { e.target.value = ''; });
  }
  document.querySelectorAll('oj-input-date[data-build-after]').forEach(function (el) {
    setTimeout(function () { buildDate(el); }, Number(el.dataset.buildAfter));
  });
</script>`;

// Page 3 in the older table layout: the search form, an EXP on show, its items and
// the acknowledge checkbox, Search and Apply Changes as links that name their request.
const page3 = `
<table>
  <tr><td>AD Code</td><td><input id="P3_ADSCODE2"></td>
      <td>EXP Serial</td><td><input id="P3_EXP_SERIAL2"></td>
      <td>Year</td><td><input id="P3_EXP_YEAR2"></td>
      <td><a href="javascript:apex.submit(%7Brequest:%27SEARCH%27%7D);">Search</a></td></tr>
</table>
<table>
  <tr><td>EXP Serial</td><td><input id="P3_EXP_SERIAL" readonly value="000123"></td>
      <td>Year</td><td><input id="P3_EXP_YEAR" readonly value="2025"></td></tr>
  <tr><td>Invoice Amount Confirmed By Customs</td><td><input id="P3_AMOUNT_INV_CUSTOMS"></td></tr>
  <tr style="display:none"><td>CMT Amount Confirmed by Customs</td><td><input id="P3_CMT_CUSTOMS"></td></tr>
  <tr><td>Frieght Amount</td><td><input id="P3_FRIEGHT" data-fails="value locked"></td></tr>
  <tr><td>Other Charges</td><td><input type="hidden" id="P3_OTHER_CHARGES"></td></tr>
  <tr><td>Custom Office</td><td><select id="P3_CUSOTM_CODE"><option value="">- Select Office -</option>
      <option value="999">Old 301 - Chittagong Customs House (closed)</option><option value="301">CTG Custom House</option></select></td></tr>
  <tr><td>Bill of Export Number</td><td><input id="P3_EXPORT_BILL_NUMBER"></td></tr>
  <tr><td>Bill of Export Date</td><td><oj-input-date id="P3_EXPORT_BILL_DATE" data-build-after="500"></oj-input-date></td></tr>
  <tr><td>Unit</td><td><select id="P3_UNIT_CODE"><option value="">- Select -</option>
      <option value="KG">KG - Kilogram</option><option value="PCS">PCS - Pieces</option></select></td></tr>
  <tr><td>Quantity</td><td><input id="P3_QUANTITY" readonly></td></tr>
  <tr><td>Port of Shipment</td><td><select id="P3_SHIP_PORT"><option value="">- Select Port -</option>
      <option value="CGP">BDCGP - Chittagong Sea Port</option></select></td></tr>
  <tr><td>Shipment Date</td><td><oj-input-date id="P3_SHIP_DATE" data-refuses="1" data-build-after="0"></oj-input-date></td></tr>
  <tr><td>Transport Doc Type</td><td><select id="P3_TYPE_CODE"><option value="">- Select -</option><option value="BL">Bill of Lading</option></select></td></tr>
  <tr><td>Bank's Bill Date</td><td><oj-input-date id="P3_BILL_DATE" disabled></oj-input-date></td></tr>
  <tr><td>Bank's Bill No.</td><td><input id="P3_BILL_NO" disabled></td></tr>
  <tr><td>Acknowledge</td><td><div id="P3_DUP_FLAG"><input type="checkbox" id="P3_DUP_FLAG_0" name="p_v01" value="Y"><label for="P3_DUP_FLAG_0">Duplicate</label></div></td></tr>
</table>
<a href="javascript:apex.submit(%7Brequest:%27SAVE%27%7D);">Apply Changes</a>
${apexScript}`;

let pageCount = 0;

async function openPage(html) {
  pageCount += 1;
  const { page, host } = await env.open(env.portal.page(`/ords/dup${pageCount}`, `<!doctype html><body>${html}</body>`));
  await page.waitForLoadState('load');
  return { page, host };
}

let stepId = 0;

// The step's outcome message: {ok, v} or {ok: false, e}.
async function outcome(page, host, name, arg) {
  const id = ++stepId;
  await page.evaluate(([i, n, a]) => window.__FORMIQA.run(i, n, a), [id, name, arg]);
  const { ok, v, e } = await host.waitFor('step', (s) => s.id === id, 20000);
  return ok ? { ok, v } : { ok, e };
}

async function runStep(page, host, name, arg) {
  const m = await outcome(page, host, name, arg);
  assert.equal(m.ok, true, `${name} failed: ${m.e}`);
  return m.v;
}

function setBody(page, html) {
  return page.evaluate((h) => { document.body.innerHTML = h; }, html);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Value and mark kind of each element ("none" when unmarked); a JET date by its inner input.
function itemState(page, ids) {
  return page.evaluate((list) => {
    const kinds = { 'rgb(31, 157, 85)': 'ok', 'rgb(211, 158, 0)': 'skip', 'rgb(214, 69, 69)': 'bad', '': 'none' };
    const state = {};
    for (const id of list) {
      const el = document.getElementById(id);
      const shown = el.tagName === 'OJ-INPUT-DATE' ? (el.querySelector('input:not([type=hidden])') || el) : el;
      const value = el.type === 'checkbox' ? el.checked : (shown.value ?? '');
      state[id] = { value, mark: kinds[shown.style.outlineColor] || shown.style.outlineColor };
    }
    return state;
  }, ids);
}

test('dupSearch', async (t) => {
  await t.test('sets the three boxes through apex.item, answers, and submits SEARCH about 30 ms later', async () => {
    const { page, host } = await openPage(page3);
    const early = await page.evaluate(async (id) => {
      window.order = [];
      const post = window.__appPost;
      window.__appPost = (text) => {
        if (JSON.parse(text).t === 'step') { order.push('answered'); window.answeredAt = performance.now(); }
        return post(text);
      };
      window.afterSubmit = (request) => { order.push('submitted ' + request); window.submitDelay = performance.now() - answeredAt; };
      window.__FORMIQA.run(id, 'dupSearch', { ad: '0260', serial: '456', year: '2025' });
      await new Promise((r) => setTimeout(r, 0));
      return { mark: window.__kelbMark, order: order.slice() };
    }, ++stepId);
    assert.deepEqual(early, { mark: 1, order: ['answered'] });
    assert.deepEqual((await host.waitFor('step', (m) => m.id === stepId)).v, true);
    await page.waitForFunction(() => submitted.length > 0);
    await sleep(100);
    const after = await page.evaluate(() => ({ order, submitted, calls, delay: submitDelay,
      boxes: ['P3_ADSCODE2', 'P3_EXP_SERIAL2', 'P3_EXP_YEAR2'].map((id) => document.getElementById(id).value) }));
    assert.deepEqual(after.order, ['answered', 'submitted SEARCH']);
    assert.deepEqual(after.submitted, ['SEARCH']);
    assert.deepEqual(after.calls, ['P3_ADSCODE2=0260', 'P3_EXP_SERIAL2=456', 'P3_EXP_YEAR2=2025']);
    assert.deepEqual(after.boxes, ['0260', '456', '2025']);
    assert.ok(after.delay >= 20, `submitted ${after.delay} ms after answering`);
  });

  await t.test('without the search link: apex.submit, a plain Search button, or nothing', async () => {
    const boxes = '<input id="P3_ADSCODE2"><input id="P3_EXP_SERIAL2"><input id="P3_EXP_YEAR2">';
    const cases = [
      { name: 'no button', html: boxes, apex: true, want: { submitted: ['SEARCH'], clicked: false } },
      { name: 'button without a request', html: boxes + '<button id="b" type="button">Search</button>', apex: true,
        want: { submitted: [], clicked: true } },
      { name: 'no button and no apex', html: boxes, apex: false, want: { submitted: [], clicked: false } },
    ];
    for (const c of cases) {
      const { page, host } = await openPage(apexScript);
      await setBody(page, c.html);
      await page.evaluate((keep) => {
        window.clicked = false;
        document.getElementById('b')?.addEventListener('click', () => { clicked = true; });
        window.changes = [];
        document.addEventListener('change', (e) => changes.push(e.target.id + '=' + e.target.value));
        if (!keep) delete window.apex;
      }, c.apex);
      assert.equal(await runStep(page, host, 'dupSearch', { ad: '1', serial: '2', year: '2024' }), true, c.name);
      // The press comes 30 ms after the answer: wait for what is wanted, then a while for anything more.
      await page.waitForFunction((want) => submitted.length === want.submitted.length && clicked === want.clicked,
        c.want, { timeout: 5000 }).catch(() => {});
      await sleep(150);
      const got = await page.evaluate(() => ({ submitted, clicked, changes, calls }));
      assert.deepEqual({ submitted: got.submitted, clicked: got.clicked }, c.want, c.name);
      if (c.apex) {
        assert.deepEqual(got.calls, ['P3_ADSCODE2=1', 'P3_EXP_SERIAL2=2', 'P3_EXP_YEAR2=2024'], c.name);
      } else {
        assert.deepEqual(got.changes, ['P3_ADSCODE2=1', 'P3_EXP_SERIAL2=2', 'P3_EXP_YEAR2=2024'], c.name + ': plain values, change fired');
      }
    }
  });

  await t.test('fails with "<id> not found" when a search box is missing, pressing nothing', async () => {
    const ids = ['P3_ADSCODE2', 'P3_EXP_SERIAL2', 'P3_EXP_YEAR2'];
    for (const missing of ids) {
      const { page, host } = await openPage(page3);
      await page.evaluate((id) => document.getElementById(id).remove(), missing);
      const m = await outcome(page, host, 'dupSearch', { ad: 'A', serial: 'S', year: 'Y' });
      assert.deepEqual(m, { ok: false, e: missing + ' not found' });
      await sleep(100);
      const got = await page.evaluate((list) => ({
        mark: window.__kelbMark ?? null,
        submitted,
        values: list.map((id) => document.getElementById(id)?.value ?? null),
      }), ids);
      const before = ids.indexOf(missing);
      const want = ['A', 'S', 'Y'].map((v, i) => (i < before ? v : i === before ? null : ''));
      assert.deepEqual(got, { mark: null, submitted: [], values: want }, missing);
    }
  });
});

test('dupCheck: the wanted EXP on show and open for duplicate reporting', async () => {
  const { page, host } = await openPage(apexScript);
  const flag = '<div id="P3_DUP_FLAG"><input type="checkbox" id="P3_DUP_FLAG_0"></div>';
  const shows = (serial, year) => `<input id="P3_EXP_SERIAL" value="${serial}"><input id="P3_EXP_YEAR" value="${year}">`;
  const cases = [
    { name: 'leading zeros', html: shows('000123', '2025') + flag, serial: '123', year: '2025', found: true },
    { name: 'wanted with zeros', html: shows('123', '2025') + flag, serial: '00123', year: '2025', found: true },
    { name: 'empty year not compared', html: shows('123', '') + flag, serial: '123', year: '2019', found: true },
    { name: 'other year', html: shows('123', '2024') + flag, serial: '123', year: '2025', found: false },
    { name: 'other serial', html: shows('124', '2025') + flag, serial: '123', year: '2025', found: false },
    { name: 'no flag item', html: shows('123', '2025'), serial: '123', year: '2025', found: false },
    { name: 'flag item by another id only', html: shows('123', '2025') + '<input type="checkbox" id="P3_ACK_0">', serial: '123', year: '2025', found: false },
    { name: 'no serial on show', html: shows('', '2025') + flag, serial: '0', year: '2025', found: false },
    { name: 'no wanted serial', html: shows('0', '2025') + flag, serial: '', year: '2025', found: false },
    { name: 'serial not a number', html: shows('A12', '2025') + flag, serial: 'A12', year: '2025', found: false },
    { name: 'serial as display text', html: '<span id="P3_EXP_SERIAL"> 000123 </span><span id="P3_EXP_YEAR">2025</span>' + flag,
      serial: '123', year: '2025', found: true },
    { name: 'items missing', html: flag, serial: '123', year: '2025', found: false },
  ];
  for (const c of cases) {
    await setBody(page, c.html);
    assert.deepEqual(await runStep(page, host, 'dupCheck', { serial: c.serial, year: c.year }), { found: c.found, err: '' }, c.name);
  }
  await setBody(page, shows('123', '2025') + '<div id="APEX_ERROR_MESSAGE">EXP not found.</div>');
  assert.deepEqual(await runStep(page, host, 'dupCheck', { serial: '123', year: '2025' }), { found: false, err: 'EXP not found.' });
});

const pageFields = [
  { item: 'P3_AMOUNT_INV_CUSTOMS', type: 'num', value: '15000.50', label: 'Invoice Amount Confirmed By Customs' },
  { item: 'P3_CMT_CUSTOMS', type: 'num', value: '10', label: 'CMT Amount Confirmed by Customs' },
  { item: 'P3_FRIEGHT', type: 'num', value: '200', label: 'Frieght Amount' },
  { item: 'P3_INSURANCE', type: 'num', value: '5', label: 'Insurance Amount' },
  { item: 'P3_OTHER_CHARGES', type: 'num', value: '0', label: 'Other Charges' },
  { item: 'P3_CUSOTM_CODE', type: 'select', value: '301 - Chittagong Customs House', label: 'Custom Office' },
  { item: 'P3_EXPORT_BILL_NUMBER', type: 'text', value: 'C-1234', label: 'Bill of Export Number (Number Only)' },
  { item: 'P3_EXPORT_BILL_DATE', type: 'date', value: '05/03/2026', label: 'Bill of Export Date' },
  { item: 'P3_UNIT_CODE', type: 'select', value: 'pcs', label: 'Unit' },
  { item: 'P3_QUANTITY', type: 'num', value: '40', label: 'Quantity' },
  { item: 'P3_SHIP_PORT', type: 'select', value: 'Chittagong', label: 'Port of Shipment' },
  { item: 'P3_SHIP_DATE', type: 'date', value: '06/03/2026', label: 'Shipment Date' },
  { item: 'P3_TYPE_CODE', type: 'select', value: 'Airway Bill', label: 'Transport Doc Type' },
  { item: 'P3_BILL_DATE', type: 'date', value: '07/03/2026', label: "Bank's Bill Date" },
  { item: 'P3_BILL_NO', type: 'text', value: 'BB-9', label: "Bank's Bill No." },
];

test('dupFill fills what the page offers and reports the rest', async (t) => {
  for (const mark of [false, true]) {
    await t.test(`mark ${mark}`, async () => {
      const { page, host } = await openPage(page3);
      const answer = await runStep(page, host, 'dupFill', { fields: pageFields, ack: 'P3_DUP_FLAG', mark, dateWait: 2000 });
      assert.deepEqual(answer, {
        issues: [
          'Frieght Amount: value locked',
          'Shipment Date: date not accepted (06/03/2026)',
          'Transport Doc Type: "Airway Bill" not in the list',
        ],
        lateDates: 1,
        skipped: ['CMT Amount Confirmed by Customs', 'Insurance Amount', 'Other Charges', 'Quantity', "Bank's Bill Date", "Bank's Bill No."],
        filled: 6,
        messages: [],
      });
      const m = (kind) => (mark ? kind : 'none');
      const items = pageFields.map((f) => f.item).filter((id) => id !== 'P3_INSURANCE').concat('P3_DUP_FLAG_0');
      assert.deepEqual(await itemState(page, items), {
        P3_AMOUNT_INV_CUSTOMS: { value: '15000.50', mark: m('ok') },
        P3_CMT_CUSTOMS: { value: '', mark: 'none' },
        P3_FRIEGHT: { value: '', mark: 'none' },
        P3_OTHER_CHARGES: { value: '', mark: 'none' },
        P3_CUSOTM_CODE: { value: '301', mark: m('ok') },
        P3_EXPORT_BILL_NUMBER: { value: 'C-1234', mark: m('ok') },
        P3_EXPORT_BILL_DATE: { value: '05/03/2026', mark: m('ok') },
        P3_UNIT_CODE: { value: 'PCS', mark: m('ok') },
        P3_QUANTITY: { value: '', mark: 'none' },
        P3_SHIP_PORT: { value: 'CGP', mark: m('ok') },
        P3_SHIP_DATE: { value: '', mark: m('bad') },
        P3_TYPE_CODE: { value: '', mark: m('bad') },
        P3_BILL_DATE: { value: '', mark: m('skip') },
        P3_BILL_NO: { value: '', mark: 'none' },
        P3_DUP_FLAG_0: { value: true, mark: m('ok') },
      });
      const itemsSet = await page.evaluate(() => [...new Set(calls.map((c) => c.replace(/=.*/, '')))]);
      assert.deepEqual(itemsSet, ['P3_AMOUNT_INV_CUSTOMS', 'P3_FRIEGHT', 'P3_CUSOTM_CODE', 'P3_EXPORT_BILL_NUMBER',
        'P3_EXPORT_BILL_DATE', 'P3_UNIT_CODE', 'P3_SHIP_PORT', 'P3_SHIP_DATE'], 'set through apex.item');
    });
  }
});

test('dupFill list matching', async () => {
  const { page, host } = await openPage(apexScript);
  const ack = '<input type="checkbox" id="P3_DUP_FLAG_0">';
  const list = (...options) => '<select id="L"><option value="">- Select -</option>' +
    options.map(([value, text]) => `<option value="${value}">${text}</option>`).join('') + '</select>' + ack;
  const cases = [
    { name: 'exact text anywhere beats an earlier containing option', html: list(['X1', 'Dhaka Air (old)'], ['D', 'Dhaka Air']), value: 'dhaka  air', want: 'D' },
    { name: 'exact value', html: list(['KG', 'Kilogram'], ['PCS', 'Pieces']), value: 'pcs', want: 'PCS' },
    { name: 'code - name picks the code by value, not the earlier option containing the text',
      html: list(['999', 'Old 301 - Chittagong Customs House (closed)'], ['301', 'CTG Custom House']), value: '301 - Chittagong Customs House', want: '301' },
    { name: 'code - name picks the option whose text starts with code-',
      html: list(['B', '3021-Benapole'], ['D2', '302-Dhaka Customs House']), value: '  302 -Dhaka Customs', want: 'D2' },
    { name: 'code without a hyphen is no code', html: list(['301', 'CTG Custom House']), value: '301 Chittagong', want: null },
    { name: 'unknown code falls back to a containing option', html: list(['M', 'Old 401 - Mongla']), value: '401 - Mongla', want: 'M' },
    { name: 'containing text never takes the empty placeholder', html: list(['BL', 'Bill of Lading']), value: 'select', want: null },
  ];
  for (const c of cases) {
    await setBody(page, c.html);
    const answer = await runStep(page, host, 'dupFill', {
      fields: [{ item: 'L', type: 'select', value: c.value, label: 'List' }], ack: 'P3_DUP_FLAG', mark: false, dateWait: 1000,
    });
    const value = await page.evaluate(() => document.getElementById('L').value);
    if (c.want === null) {
      assert.deepEqual(answer, { issues: [`List: "${c.value}" not in the list`], lateDates: 0, skipped: [], filled: 0, messages: [] }, c.name);
      assert.equal(value, '', c.name);
    } else {
      assert.deepEqual(answer, { issues: [], lateDates: 0, skipped: [], filled: 1, messages: [] }, c.name);
      assert.equal(value, c.want, c.name);
    }
  }
});

test('dupFill without apex sets values as typed and fires their events', async () => {
  const { page, host } = await openPage(apexScript);
  await setBody(page, '<input id="T"><select id="S"><option value="">-</option><option value="BL">Bill of Lading</option></select>' +
    '<input type="checkbox" id="P3_DUP_FLAG_0">');
  await page.evaluate(() => {
    delete window.apex;
    window.events = [];
    for (const id of ['T', 'S']) {
      for (const type of ['focus', 'input', 'change', 'blur']) {
        document.getElementById(id).addEventListener(type, (e) => events.push(id + ' ' + type + '=' + e.target.value));
      }
    }
  });
  const answer = await runStep(page, host, 'dupFill', {
    fields: [{ item: 'T', type: 'text', value: 'INV-7', label: 'Invoice No' }, { item: 'S', type: 'select', value: 'Bill of Lading', label: 'Type' }],
    ack: 'P3_DUP_FLAG', mark: false,
  });
  assert.deepEqual(answer, { issues: [], lateDates: 0, skipped: [], filled: 2, messages: [] });
  assert.deepEqual(await page.evaluate(() => events), ['T focus=', 'T input=INV-7', 'T change=INV-7', 'T blur=INV-7', 'S change=BL']);
});

test('dupFill date items share one deadline', async (t) => {
  // D1 is built when the test says; D2 and D3 at load.
  const dates = `
    <oj-input-date id="D1"></oj-input-date>
    <oj-input-date id="D2" data-refuses="1" data-build-after="0"></oj-input-date>
    <oj-input-date id="D3" data-build-after="0"></oj-input-date>
    <input type="checkbox" id="P3_DUP_FLAG_0">${apexScript}`;
  const field = (item) => ({ item, type: 'date', value: '09/04/2026', label: item });

  await t.test('a slow first date uses most of it; the refused one gives up at it; the last still gets its attempt', async () => {
    const { page, host } = await openPage(dates);
    const started = Date.now();
    await page.evaluate(() => setTimeout(() => buildDate(document.getElementById('D1')), 2000));
    const answer = await runStep(page, host, 'dupFill', {
      fields: ['D1', 'D2', 'D3'].map(field), ack: 'P3_DUP_FLAG', mark: false, dateWait: 3000,
    });
    const ms = Date.now() - started;
    assert.deepEqual(answer, { issues: ['D2: date not accepted (09/04/2026)'], lateDates: 1, skipped: [], filled: 2, messages: [] });
    assert.deepEqual(await itemState(page, ['D1', 'D3']), { D1: { value: '09/04/2026', mark: 'none' }, D3: { value: '09/04/2026', mark: 'none' } });
    // D2 with a deadline of its own would wait another 3 s after D1.
    assert.ok(ms >= 2000 && ms < 4700, `fill took ${ms} ms`);
  });

  for (const dateWait of [0, undefined]) {
    await t.test(`a date wait of ${dateWait} waits the default 10 s`, async () => {
      const { page, host } = await openPage(`<oj-input-date id="D1" data-build-after="1200"></oj-input-date>
        <input type="checkbox" id="P3_DUP_FLAG_0">${apexScript}`);
      const answer = await runStep(page, host, 'dupFill', { fields: [field('D1')], ack: 'P3_DUP_FLAG', mark: false, dateWait });
      assert.deepEqual(answer, { issues: [], lateDates: 0, skipped: [], filled: 1, messages: [] });
    });
  }
});

test('dupFill reads every value back once the portal has settled', async () => {
  // Choosing the office asks the site for its bill numbers; the answer overwrites the bill number
  // (once, or on every change of the number too).
  env.portal.page('/ords/offices', (req, res) => setTimeout(() => res.end('{}'), 300));
  const officePage = (always) => `
    <select id="P3_CUSOTM_CODE"><option value="">- Select -</option><option value="301">CTG Custom House</option></select>
    <input id="P3_EXPORT_BILL_NUMBER">
    <input type="checkbox" id="P3_DUP_FLAG_0">${apexScript}
    <script>
      const number = document.getElementById('P3_EXPORT_BILL_NUMBER');
      window.overwritesOnTheirWay = 0;
      const overwrite = () => {
        window.overwritesOnTheirWay++;
        fetch('/ords/offices').then(() => { number.value = 'FROM-PORTAL'; window.overwritesOnTheirWay--; });
      };
      document.getElementById('P3_CUSOTM_CODE').addEventListener('change', overwrite);
      if (${always}) number.addEventListener('change', overwrite);
    </script>`;
  const fields = [
    { item: 'P3_CUSOTM_CODE', type: 'select', value: '301', label: 'Custom Office' },
    { item: 'P3_EXPORT_BILL_NUMBER', type: 'text', value: 'C-1234', label: 'Bill of Export Number' },
  ];
  const cases = [
    { name: 'a value overwritten once is set again', always: false,
      want: { issues: [], number: 'C-1234' } },
    { name: 'a value the portal keeps changing is an issue', always: true,
      want: { issues: ['Bill of Export Number (changed by the portal)'], number: 'FROM-PORTAL' } },
    { name: '"fixed": nothing read back', always: false, waitMode: 'fixed',
      want: { issues: [], number: 'FROM-PORTAL' } },
  ];
  for (const c of cases) {
    const { page, host } = await openPage(officePage(c.always));
    // Without the APEX client the values are typed, with their change events.
    await page.evaluate(() => { delete window.apex; });
    const answer = await runStep(page, host, 'dupFill', { fields, ack: 'P3_DUP_FLAG', mark: false, waitMode: c.waitMode });
    await page.waitForFunction(() => window.overwritesOnTheirWay === 0); // an answer still on its way lands
    const number = await page.evaluate(() => document.getElementById('P3_EXPORT_BILL_NUMBER').value);
    assert.deepEqual({ issues: answer.issues, number }, c.want, c.name);
  }
});

test('dupFill acknowledge box', async () => {
  const { page, host } = await openPage(apexScript);
  const text = '<input id="T">';
  const cases = [
    { name: 'missing, every item filled', html: text + '<input type="checkbox" id="P3_DUP_FLAG">', ack: 'P3_DUP_FLAG',
      issues: ['Acknowledge checkbox not found'], ticked: null },
    { name: 'configured item by id_0', html: text + '<input type="checkbox" id="P3_DUP_FLAG_0"><input type="checkbox" id="P3_ACK_0">', ack: 'P3_ACK',
      box: 'P3_ACK_0', issues: [], ticked: true, clicks: 1 },
    { name: 'by name when there is no id_0', html: text + '<input type="checkbox" id="a" name="P3_ACK_X"><input type="checkbox" id="b" name="P3_ACK">', ack: 'P3_ACK',
      box: 'b', issues: [], ticked: true, clicks: 1 },
    { name: 'already ticked stays ticked', html: text + '<input type="checkbox" id="P3_DUP_FLAG_0" checked>', ack: 'P3_DUP_FLAG',
      box: 'P3_DUP_FLAG_0', issues: [], ticked: true, clicks: 0 },
    { name: 'click undone: set and change fired', html: text + '<input type="checkbox" id="P3_DUP_FLAG_0" data-no-click="1">', ack: 'P3_DUP_FLAG',
      box: 'P3_DUP_FLAG_0', issues: [], ticked: true, clicks: 1, changes: 1 },
    { name: 'never stays ticked', html: text + '<input type="checkbox" id="P3_DUP_FLAG_0" data-no-click="1" data-untick="1">', ack: 'P3_DUP_FLAG',
      box: 'P3_DUP_FLAG_0', issues: ['Acknowledge checkbox could not be ticked'], ticked: false, clicks: 1, mark: 'none' },
  ];
  for (const c of cases) {
    await setBody(page, c.html);
    await page.evaluate(() => {
      window.clicks = 0;
      window.changes = 0;
      for (const box of document.querySelectorAll('input[type=checkbox]')) {
        box.addEventListener('click', (e) => { clicks++; if (box.dataset.noClick) e.preventDefault(); });
        box.addEventListener('change', () => { changes++; if (box.dataset.untick) box.checked = false; });
      }
    });
    const answer = await runStep(page, host, 'dupFill', {
      fields: [{ item: 'T', type: 'text', value: 'x', label: 'Text' }], ack: c.ack, mark: true, dateWait: 1000,
    });
    assert.deepEqual(answer, { issues: c.issues, lateDates: 0, skipped: [], filled: 1, messages: [] }, c.name);
    if (c.ticked === null) continue;
    const got = await page.evaluate(() => ({ clicks, changes }));
    const state = (await itemState(page, [c.box]))[c.box];
    assert.deepEqual(state, { value: c.ticked, mark: c.mark ?? 'ok' }, c.name);
    assert.equal(got.clicks, c.clicks, c.name + ': clicks');
    if (c.changes !== undefined) assert.equal(got.changes, c.changes, c.name + ': change events');
  }
});

test('dupSave presses Apply Changes after answering; dupResult tells the same page from the answer page', async () => {
  let saved = 0;
  const answerUrl = env.portal.page('/ords/dup-answer', (req, res) => {
    saved += 1;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><body><div class="t-Alert--success"><div id="APEX_SUCCESS_MESSAGE">Action Processed.</div></div></body>');
  });
  const { page, host } = await openPage(page3);
  const first = stepId + 1;
  stepId += 2;
  const early = await page.evaluate(async ([save, result, url]) => {
    window.afterSubmit = (request) => { if (request === 'SAVE') location.assign(url); };
    window.__FORMIQA.run(save, 'dupSave', {});
    window.__FORMIQA.run(result, 'dupResult', {});
    await new Promise((r) => setTimeout(r, 0));
    return { submitted: submitted.slice(), mark: window.__kelbMark };
  }, [first, first + 1, answerUrl]);
  assert.deepEqual(early, { submitted: [], mark: 1 });
  assert.equal((await host.waitFor('step', (m) => m.id === first)).v, true);
  assert.deepEqual((await host.waitFor('step', (m) => m.id === first + 1)).v,
    { err: '', ok: '', messages: [], ready: 'complete', mark: true, leaving: false });

  await page.waitForURL(answerUrl);
  await page.waitForLoadState('load');
  assert.equal(saved, 1);
  assert.deepEqual(await runStep(page, host, 'dupResult', {}), {
    err: '', ok: 'Action Processed.', messages: [{ text: 'Action Processed.', success: true }], ready: 'complete',
    mark: false, leaving: false,
  });
});

test('dupSave submits SAVE through apex.submit when the page has no Apply Changes button', async () => {
  const { page, host } = await openPage(apexScript);
  assert.equal(await runStep(page, host, 'dupSave', {}), true);
  await page.waitForFunction(() => submitted.length > 0);
  assert.deepEqual(await page.evaluate(() => ({ submitted, mark: window.__kelbMark })), { submitted: ['SAVE'], mark: 1 });
});

// The boxes are listed as well, each text once, with whether it tells of a success: the host
// leaves out those that were on the page before Apply Changes.
test('dupResult reads the success text once, or "Action Processed" from the page text', async () => {
  const { page, host } = await openPage(apexScript);
  const panel = (text) => `<div id="formiqa-panel"><div id="echoMessage">Saved in panel</div><p>${text}</p></div>`;
  const ok = (text) => ({ text, success: true });
  const cases = [
    { name: 'same text in two boxes', html: '<div class="t12success">Saved.</div><p>x</p><div class="htmldbSuccessMessage"> Saved. </div>',
      ok: 'Saved.', boxes: [ok('Saved.')] },
    { name: 'nested boxes', html: '<div class="t-Alert--success"><div id="APEX_SUCCESS_MESSAGE">Saved.</div></div>', ok: 'Saved.',
      boxes: [ok('Saved.')] },
    { name: 'two texts', html: '<div id="APEX_SUCCESS_MESSAGE">Saved.</div><div id="echoMessage">Row 3 updated</div>',
      ok: 'Saved. Row 3 updated', boxes: [ok('Saved.'), ok('Row 3 updated')] },
    { name: 'body text as written', html: '<p>Your request: action processed. Next row.</p>', ok: 'action processed.',
      boxes: [ok('action processed.')] },
    { name: 'body text without the stop', html: '<h2>ACTION PROCESSED</h2>', ok: 'ACTION PROCESSED', boxes: [ok('ACTION PROCESSED')] },
    { name: 'only the panel says it', html: panel('Action Processed. (row 2)') + '<p>Duplicate Reporting</p>', ok: '', boxes: [] },
    { name: 'panel first, page after', html: panel('Action Processed. (row 2)') + '<p>Row 3: Action processed</p>',
      ok: 'Action processed', boxes: [ok('Action processed')] },
    { name: 'cut to 200', html: `<div id="APEX_SUCCESS_MESSAGE">  ${'s'.repeat(250)}  </div>`, ok: 's'.repeat(200),
      boxes: [ok('s'.repeat(250))] },
    { name: 'a red notice beside the success box', html: '<div class="t-Alert t-Alert--danger">Notice: closed on Friday</div>' +
        '<div id="APEX_SUCCESS_MESSAGE">Saved.</div>', ok: 'Saved.', err: 'Notice: closed on Friday',
      boxes: [{ text: 'Notice: closed on Friday', success: false }, ok('Saved.')] },
    { name: 'nothing', html: '<p>Duplicate Reporting</p>', ok: '', boxes: [] },
  ];
  for (const c of cases) {
    await setBody(page, c.html);
    assert.deepEqual(await runStep(page, host, 'dupResult', {}),
      { err: c.err ?? '', ok: c.ok, messages: c.boxes, ready: 'complete', mark: false, leaving: false }, c.name);
  }
});

test('the error text: each message once, " | " between, the panel and success boxes left out, 300 characters', async () => {
  const { page, host } = await openPage(apexScript);
  const cases = [
    { name: 'page box and item message', html: '<div id="APEX_ERROR_MESSAGE">Invoice No must have a value.</div>' +
        '<input id="P3_INVOICE_NO"><span class="error">Invoice No must have a value.</span>', err: 'Invoice No must have a value.' },
    { name: 'two messages', html: '<div class="t-Alert--danger">Quantity must be numeric.</div><div class="t-Form-error">Unit is required.</div>',
      err: 'Quantity must be numeric. | Unit is required.' },
    { name: 'a message inside one already taken', html: '<div class="htmldbUlErr">Quantity must be numeric. Unit is required.</div>' +
        '<span class="apex-page-item-error-message">Unit is required.</span><div class="text-danger"> </div>',
      err: 'Quantity must be numeric. Unit is required.' },
    { name: 'panel and success boxes', html: '<div id="formiqa-panel"><div class="error">Row 2 failed</div></div>' +
        '<div class="t-Alert--success">Action Processed.</div><p class="error">not a message element</p>', err: '' },
    { name: 'cut to 300', html: `<div class="htmldbStdErr">${'e'.repeat(200)}</div><div class="a-Notification--error">${'f'.repeat(200)}</div>`,
      err: ('e'.repeat(200) + ' | ' + 'f'.repeat(200)).slice(0, 300) },
  ];
  for (const c of cases) {
    await setBody(page, c.html);
    assert.equal((await runStep(page, host, 'dupResult', {})).err, c.err, c.name);
  }
});
