// The portal form helpers on small fixture pages: labels to controls in both
// portal layouts, action buttons, setting values, marks, messages, late JET dates.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, bundledScript } from './harness.mjs';

const env = browserSuite();

// The script with its helpers reachable from the tests as window.helpers.
const withHelpers = bundledScript(`
  import './start.js';
  import {
    norm, fire, pressEnter, findField, findCreate, clickCreate, setValue, markEl, errorText, setDateWhenReady
  } from './form_helpers.js';
  window.helpers = {
    norm: norm, fire: fire, pressEnter: pressEnter, findField: findField, findCreate: findCreate,
    clickCreate: clickCreate, setValue: setValue, markEl: markEl, errorText: errorText,
    setDateWhenReady: setDateWhenReady
  };
`);

let pageCount = 0;

// A portal page with the helpers; html is its body.
async function helperPage(html = '') {
  pageCount += 1;
  const url = env.portal.page(`/ords/helpers${pageCount}`, `<!doctype html><body>${html}</body>`);
  const { page, host } = await env.open(url, { script: withHelpers });
  await page.waitForLoadState('load');
  return { page, host };
}

// Replaces the page's body with html, then runs fn(arg) in the page.
function inBody(page, html, fn, arg) {
  return page.evaluate(([h, source, a]) => {
    document.body.innerHTML = h;
    return (0, eval)(source)(a);
  }, [html, fn.toString(), arg]);
}

test('norm', async () => {
  const { page } = await helperPage();
  const cases = [
    [null, ''], [undefined, ''], ['', ''], [12, '12'],
    ['* Invoice No :', 'invoice no'],
    ['Invoice No*', 'invoice no'],
    ["Bank's Bill No.", "bank's bill no"],
    ['\tPort\u00a0 of\n Shipment ', 'port of shipment'],
    ['Total. : .', 'total'],
    ['a*b', 'a b'],
    ['301 - Chittagong Customs House', '301 - chittagong customs house'],
  ];
  for (const [input, want] of cases) {
    assert.equal(await page.evaluate((s) => helpers.norm(s), input), want, JSON.stringify(input));
  }
});

// Universal theme grid: two items to a row, each with help text or a list's options.
const utGrid = `
<div class="row">
  <div class="col"><div class="t-Form-fieldContainer">
    <div class="t-Form-labelContainer"><label for="INV_NO">Invoice No</label><span class="t-Form-required">*</span></div>
    <div class="t-Form-inputContainer"><div class="t-Form-itemWrapper"><input id="INV_NO"></div><span class="t-Form-inlineHelp">As printed</span></div>
  </div></div>
  <div class="col"><div class="t-Form-fieldContainer">
    <div class="t-Form-labelContainer"><label for="FRT">Frieght :</label></div>
    <div class="t-Form-inputContainer"><div class="t-Form-itemWrapper"><input type="hidden" id="FRT_H"><input id="FRT"></div><span class="t-Form-inlineHelp">0 when none</span></div>
  </div></div>
</div>
<div class="row"><div class="col"><div class="t-Form-fieldContainer">
  <div class="t-Form-labelContainer"><label for="UNIT">* Unit</label></div>
  <div class="t-Form-inputContainer"><select id="UNIT"><option>PCS - Pieces</option></select></div>
</div></div></div>`;

// One bare text item per row: the outer row's whole text is the label.
const bareRows = `
<div class="row"><div class="t-Form-fieldContainer"><div class="t-Form-labelContainer"><label>Invoice No</label></div><div class="t-Form-inputContainer"><input id="INV_NO"></div></div></div>
<div class="row"><div class="t-Form-fieldContainer"><div class="t-Form-labelContainer"><label>Quantity</label></div><div class="t-Form-inputContainer"><input id="QTY"></div></div></div>`;

// The older table layout: label cell, control cell.
const tableLayout = `
<table>
  <tr><td><span class="req">*</span>Custom Office:</td><td><select id="OFFICE"><option>301 - Chittagong Customs House</option></select></td>
      <td>Bill of Export Number (Number Only)</td><td><input id="BILL"></td></tr>
  <tr><td><input type="checkbox" id="ACK"></td><td>Acknowledged</td></tr>
  <tr><td><input id="BEFORE"></td><td>Quantity <input id="QTY"></td></tr>
  <tr><td>Year</td><td><input type="hidden" id="YEAR_H"><input id="YEAR"></td></tr>
</table>`;

const fieldCases = [
  { name: 'UT: label with a required asterisk', html: utGrid, label: 'Invoice No', want: 'INV_NO' },
  { name: 'UT: label with a colon, hidden input skipped', html: utGrid, label: 'Frieght', want: 'FRT' },
  { name: 'UT: asked with a colon and capitals, a list', html: utGrid, label: 'UNIT:', want: 'UNIT' },
  { name: 'UT: no prefix matching', html: utGrid, label: 'Invoice', want: null },
  { name: 'UT: an outer row whose whole text is the label is tried first', html: bareRows, label: 'Invoice No', want: 'QTY' },
  { name: 'table: asterisk and colon', html: tableLayout, label: 'Custom Office', want: 'OFFICE' },
  { name: 'table: a cell that adds words does not match', html: tableLayout, label: 'Bill of Export Number', want: null },
  { name: 'table: the whole cell text matches', html: tableLayout, label: 'Bill of Export Number (Number Only)', want: 'BILL' },
  { name: 'table: control earlier in the row when none follows', html: tableLayout, label: 'Acknowledged', want: 'ACK' },
  { name: 'table: a control inside the label cell counts as following', html: tableLayout, label: 'Quantity', want: 'QTY' },
  { name: 'table: hidden inputs never count', html: tableLayout, label: 'Year', want: 'YEAR' },
  {
    name: 'a label whose control is its bare sibling yields none',
    html: '<div class="field"><label>Remarks</label><input id="REM"></div><p>end</p>',
    label: 'Remarks',
    want: null,
  },
  {
    name: 'labels in the side panel are skipped',
    html: '<div id="formiqa-panel"><table><tr><td>Unit</td><td><select id="PANEL"></select></td></tr></table></div>' +
      '<table><tr><td>Unit</td><td><select id="PAGE"></select></td></tr></table>',
    label: 'Unit',
    want: 'PAGE',
  },
  {
    name: 'the fourth following sibling is looked at',
    html: '<section><div>Port A</div><p></p><p></p><p></p><p><input id="PA"></p></section>',
    label: 'Port A',
    want: 'PA',
  },
  {
    name: 'past the fourth sibling: the next matching label is tried',
    html: '<section><div>Port B</div><p></p><p></p><p></p><p></p><p><input id="PB5"></p></section>' +
      '<table><tr><td>Port B</td><td><input id="PB_TABLE"></td></tr></table>',
    label: 'Port B',
    want: 'PB_TABLE',
  },
];

test('findField', async () => {
  const { page } = await helperPage();
  for (const c of fieldCases) {
    const found = await inBody(page, c.html, (label) => {
      const control = helpers.findField(label);
      return control && control.id;
    }, c.label);
    assert.equal(found, c.want, c.name);
  }
});

const buttons = `
<button id="shows-create" type="button">Create</button>
<a id="submits-copy" href="javascript:apex.submit({request:'CREATE_COPY'});">Copy</a>
<a id="submits-create" href="javascript:apex.submit(%7Brequest:%27CREATE%27%7D);">Save the EXP</a>
<button id="submits-save" onclick="apex.submit({ request : &quot;SAVE&quot; });">Apply Changes</button>
<input type="submit" id="shows-search" value=" Search: ">
<span role="button" id="shows-cancel">Cancel</span>
<div id="formiqa-panel"><button id="panel-go" onclick="apex.submit({request:'GO'})">Go</button><button>Stop</button></div>`;

test('findCreate', async (t) => {
  const { page } = await helperPage();
  const cases = [
    ['Create', 'submits-create'],   // the link carrying the request beats the earlier button showing the text
    ['save', 'submits-save'],       // request in onclick, any quotes and spacing
    ['SEARCH', 'shows-search'],     // the value of a submit input
    ['Cancel', 'shows-cancel'],
    ['Go', null],                   // side panel
    ['Stop', null],
    ['Delete', null],
  ];
  for (const [label, want] of cases) {
    const found = await inBody(page, buttons, (l) => {
      const btn = helpers.findCreate(l);
      return btn && btn.id;
    }, label);
    assert.equal(found, want, label);
  }

  await t.test('a link whose address cannot be percent-decoded fails the call', async () => {
    const { page } = await helperPage();
    await assert.rejects(inBody(page, '<a href="f?p=%E0%A4%A">x</a>', () => helpers.findCreate('Create')), /URI/);
  });
});

test('clickCreate submits the APEX request through apex.submit, else clicks', async () => {
  const { page } = await helperPage();
  const cases = [
    { name: 'request in the link, apex present', html: '<a id="b" href="javascript:apex.submit(%7Brequest:%27CREATE%27%7D)">Create</a>', apex: true, want: { submitted: ['CREATE'], clicks: 0 } },
    { name: 'request in onclick, apex present', html: '<button id="b" onclick="apex.submit({request:\'SAVE\'})">Apply</button>', apex: true, want: { submitted: ['SAVE'], clicks: 0 } },
    { name: 'no request', html: '<button id="b">Create</button>', apex: true, want: { submitted: [], clicks: 1 } },
    { name: 'request but no apex', html: '<a id="b" href="javascript:void(\'request:%27CREATE%27\')">Create</a>', apex: false, want: { submitted: [], clicks: 1 } },
  ];
  for (const c of cases) {
    const got = await inBody(page, c.html, (withApex) => {
      const seen = { submitted: [], clicks: 0 };
      window.apex = withApex ? { submit: (request) => seen.submitted.push(request) } : undefined;
      const btn = document.getElementById('b');
      btn.addEventListener('click', (e) => { e.preventDefault(); seen.clicks += 1; });
      helpers.clickCreate(btn);
      return seen;
    }, c.apex);
    assert.deepEqual(got, c.want, c.name);
  }
});

// Runs setValue on #f of html; answers the code, the control's state and the events it fired.
function setValueOn(page, html, type, value) {
  return inBody(page, html, ([ty, v]) => {
    const events = [];
    for (const type of ['focusin', 'input', 'change', 'keyup', 'focusout']) {
      document.addEventListener(type, (e) => events.push(e.type));
    }
    const el = document.getElementById('f');
    const code = helpers.setValue(el, ty, v);
    return { code, value: el && el.value, checked: el && el.checked, events };
  }, [type, value]);
}

test('setValue', async (t) => {
  await t.test('text and date types', async () => {
    const { page } = await helperPage();
    const run = (html, type, value) => setValueOn(page, html, type, value);
    const input = '<input id="f" value="keep">';
    assert.deepEqual(await run('<p></p>', 'text', 'x'), { code: 'no-field', value: null, checked: null, events: [] });
    for (const blank of ['   ', '', null]) {
      assert.deepEqual(await run(input, 'text', blank), { code: 'empty', value: 'keep', checked: false, events: [] }, JSON.stringify(blank));
    }
    assert.deepEqual(await run(input, 'text', '  12,500.00 '),
      { code: 'ok', value: '12,500.00', checked: false, events: ['focusin', 'input', 'change', 'keyup', 'focusout'] });
    assert.deepEqual((await run(input, 'date', '05/03/2026')).value, '05/03/2026');
    assert.deepEqual(await run('<input type="checkbox" id="f">', 'text', 'Y'),
      { code: 'ok', value: 'Y', checked: false, events: ['focusin', 'input', 'change', 'keyup', 'focusout'] });
  });

  await t.test('lists: exact option anywhere, else the first containing one', async () => {
    const { page } = await helperPage();
    const list = '<select id="f"><option value="">- Select -</option><option value="3011" selected>3011 - Sylhet</option>' +
      '<option value="302">302 - Chittagong Customs House, Private ICD</option><option value="301">Chittagong Customs House</option></select>';
    const cases = [
      ['chittagong customs house ', 'ok', '301'],   // exact text beats the earlier containing option
      ['301', 'ok', '301'],                         // exact value beats the earlier text containing 301
      ['Chittagong', 'ok', '302'],                  // no exact option: the first containing one
      ['Dhaka', 'select-miss', '3011'],             // the selection stays
    ];
    for (const [value, code, selected] of cases) {
      const got = await setValueOn(page, list, 'select', value);
      assert.deepEqual({ code: got.code, value: got.value, events: got.events }, { code, value: selected, events: ['change'] }, value);
    }
  });
});

test('markEl colours the control, a JET date component through its input', async () => {
  const { page } = await helperPage();
  const html = '<oj-input-date id="built"><input type="hidden" id="built-hidden"><div><input id="built-input"></div></oj-input-date>' +
    '<oj-input-date id="unbuilt"></oj-input-date><input id="text-ok"><input id="text-bad"><input id="text-odd">';
  const got = await inBody(page, html, () => {
    helpers.markEl(document.getElementById('built'), 'ok');
    helpers.markEl(document.getElementById('unbuilt'), 'skip');
    helpers.markEl(document.getElementById('text-ok'), 'ok');
    helpers.markEl(document.getElementById('text-bad'), 'bad');
    helpers.markEl(document.getElementById('text-odd'), 'toString');
    helpers.markEl(null, 'ok');
    const look = (id) => {
      const s = getComputedStyle(document.getElementById(id));
      return s.outlineStyle === 'none' ? 'none' : `${s.outlineWidth} ${s.outlineStyle} ${s.outlineColor} / ${s.outlineOffset} / ${s.backgroundColor}`;
    };
    return Object.fromEntries(['built', 'built-input', 'unbuilt', 'text-ok', 'text-bad', 'text-odd'].map((id) => [id, look(id)]));
  });
  const green = '2px solid rgb(31, 157, 85) / 1px / rgba(31, 157, 85, 0.1)';
  const red = '2px solid rgb(214, 69, 69) / 1px / rgba(214, 69, 69, 0.1)';
  assert.deepEqual(got, {
    built: 'none',
    'built-input': green,
    unbuilt: '2px solid rgb(211, 158, 0) / 1px / rgba(211, 158, 0, 0.1)',
    'text-ok': green,
    'text-bad': red,
    'text-odd': red,
  });
});

test('errorText on a page whose only message is the APEX success box', async () => {
  const { page } = await helperPage();
  const cases = [
    {
      name: 'a plain success box, the empty error box hidden',
      html: '<div id="APEX_ERROR_MESSAGE" class="u-hidden" style="display:none"></div><div id="APEX_SUCCESS_MESSAGE">Action Processed.</div>',
      want: 'Action Processed. | ',
    },
    {
      // The universal theme wraps the text in a .t-Alert, which the selector takes in too: given once.
      name: 'the universal theme success alert',
      html: '<div id="APEX_SUCCESS_MESSAGE" class="apex-page-success"><div class="t-Body-alert"><div class="t-Alert t-Alert--success" role="alert">' +
        '<div class="t-Alert-content"><h2 class="t-Alert-title">EXP 0123-000456-2026 created</h2></div></div></div></div>',
      want: 'EXP 0123-000456-2026 created | ',
    },
  ];
  for (const c of cases) {
    assert.equal(await inBody(page, c.html, () => helpers.errorText()), c.want, c.name);
  }
});

test('fire and pressEnter dispatch bubbling events', async () => {
  const { page } = await helperPage('<input id="box">');
  const seen = await page.evaluate(() => {
    const events = [];
    for (const type of ['change', 'keydown', 'keypress', 'keyup']) {
      document.addEventListener(type, (e) => events.push([e.type, e.constructor.name, e.key, e.code, e.keyCode, e.which]));
    }
    const box = document.getElementById('box');
    helpers.fire(box, 'change');
    helpers.pressEnter(box);
    return events;
  });
  assert.deepEqual(seen, [
    ['change', 'Event', undefined, undefined, undefined, undefined],
    ['keydown', 'KeyboardEvent', 'Enter', 'Enter', 13, 13],
    ['keypress', 'KeyboardEvent', 'Enter', 'Enter', 13, 13],
    ['keyup', 'KeyboardEvent', 'Enter', 'Enter', 13, 13],
  ]);
});

// A JET date component that builds its input when buildIn(ms) says, and an
// apex object whose items take a value only once the component is built.
const lateDatePage = `
<oj-input-date id="D"></oj-input-date>
<script>
  window.builtAt = 0;
  window.buildIn = function (ms) {
    setTimeout(function () {
      document.getElementById('D').appendChild(document.createElement('input'));
      window.builtAt = Date.now();
    }, ms);
  };
  function holder(node) { return node && (node.tagName === 'OJ-INPUT-DATE' ? node.querySelector('input') : node); }
  window.apex = { item: function (id) {
    var node = document.getElementById(id);
    return { node: node,
      getValue: function () { var h = holder(node); return h ? h.value : ''; },
      setValue: function (v) { var h = holder(node); if (h) h.value = v; } };
  } };
</script>`;

test('setDateWhenReady', async (t) => {
  await t.test('a component built 2 s after the call: empty at once with a passed deadline, then the date once built', async () => {
    const { page } = await helperPage(lateDatePage);
    const got = await page.evaluate(async () => {
      window.buildIn(2000);
      const passedAt = Date.now();
      const passed = await helpers.setDateWhenReady('D', '05/03/2026', Date.now() - 1);
      const passedMs = Date.now() - passedAt;
      const start = Date.now();
      const held = await helpers.setDateWhenReady('D', '05/03/2026', Date.now() + 5000);
      const done = Date.now();
      return { passed, passedMs, held, waited: window.builtAt - start, afterBuilt: done - window.builtAt, value: apex.item('D').getValue() };
    });
    assert.equal(got.passed, '');
    assert.ok(got.passedMs < 100, `passed deadline took ${got.passedMs} ms`);
    assert.equal(got.held, '05/03/2026');
    assert.equal(got.value, '05/03/2026');
    assert.ok(got.waited > 1000, `built only ${got.waited} ms after the call`);
    assert.ok(got.afterBuilt >= 0 && got.afterBuilt < 700, `answered ${got.afterBuilt} ms after the input appeared`);
  });

  await t.test('without apex the input is typed into; a present component gets one try past the deadline', async () => {
    const { page } = await helperPage('<oj-input-date id="D"><input type="hidden"><input id="inner"></oj-input-date>');
    const got = await page.evaluate(async () => {
      const events = [];
      for (const type of ['input', 'change']) document.getElementById('inner').addEventListener(type, (e) => events.push(e.type));
      const held = await helpers.setDateWhenReady('D', '17/01/2025', Date.now() - 1000);
      return { held, value: document.getElementById('inner').value, events };
    });
    assert.deepEqual(got, { held: '17/01/2025', value: '17/01/2025', events: ['input', 'change'] });
  });

  await t.test('a component that never takes the value: empty once the deadline has passed', async () => {
    const { page } = await helperPage('<oj-input-date id="D"><input id="inner"></oj-input-date>' +
      '<script>document.getElementById("inner").addEventListener("change", function (e) { e.target.value = ""; });</script>');
    const got = await page.evaluate(async () => {
      const start = Date.now();
      const held = await helpers.setDateWhenReady('D', '17/01/2025', Date.now() + 600);
      return { held, ms: Date.now() - start };
    });
    assert.equal(got.held, '');
    assert.ok(got.ms >= 600 && got.ms < 2000, `gave up after ${got.ms} ms`);
  });
});

test('hasForm in the page report: the "Master LC/Contract No" label with its control', async () => {
  const field = (control) => '<div class="t-Form-fieldContainer"><div class="t-Form-labelContainer"><label>Master LC/Contract No</label></div>' +
    `<div class="t-Form-inputContainer">${control}</div></div>`;
  for (const [html, want] of [[field('<input id="LC">'), true], [field('<span>no control</span>'), false]]) {
    const { host } = await helperPage(html);
    const report = await host.waitFor('ready');
    assert.equal(report.hasForm, want, html);
  }
});
