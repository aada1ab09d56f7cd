// The EXP Issue steps hasForm, fill and create, run through the real dispatcher
// on a small page that behaves like page 419.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, portalTextOf, runStep, squash } from './harness.mjs';

const env = browserSuite();

// Page 419 in the table layout. Enter in the contract box looks the contract up:
// 200 ms later the importer is filled, the Unit list gets its options and a
// status line appears. A long paragraph makes the page text longer than poll's cut.
const issueForm = `
<table>
  <tr><td>* Master LC/Contract No :</td><td><input id="P419_TOS_NO"></td></tr>
  <tr><td>EXP Importer Desc</td><td><input id="P419_IMPORTER"></td></tr>
  <tr><td>Unit</td><td><select id="P419_UNIT"><option value="">- Select -</option></select></td></tr>
  <tr><td>Country Code</td><td><select id="P419_COUNTRY"><option value="">- Select -</option><option value="BD">BD - Bangladesh</option></select></td></tr>
  <tr><td>Invoice No</td><td><input id="P419_INV"></td></tr>
  <tr><td>Remarks</td><td><input id="P419_REM" value="portal note"></td></tr>
</table>
<p id="status"></p>
<p>${'terms '.repeat(12000)}</p>
<script>
  const box = document.getElementById('P419_TOS_NO');
  window.contractEvents = [];
  for (const type of ['focus', 'input', 'change', 'keydown', 'keypress', 'keyup', 'blur']) {
    box.addEventListener(type, (e) => contractEvents.push(type + (e.key ? ':' + e.key : '') + '=' + box.value));
  }
  box.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    const contract = box.value;
    setTimeout(() => {
      document.getElementById('P419_IMPORTER').value = 'Buyer of ' + contract;
      document.getElementById('P419_UNIT').add(new Option('PCS - Pieces', 'PCS'));
      document.getElementById('status').textContent = 'Contract ' + contract + ' loaded';
    }, 200);
  });
</script>`;

const formIds = ['P419_TOS_NO', 'P419_IMPORTER', 'P419_UNIT', 'P419_COUNTRY', 'P419_INV', 'P419_REM'];

const cfg = {
  contract_col: 2,
  contract_label: 'Master LC/Contract No',
  contract_wait: 500,
  field_map: [
    { col: 3, label: 'EXP Importer Desc', type: 'text' },   // empty cell: the portal's value stays
    { col: 5, label: 'Unit', type: 'select' },              // an option only the lookup adds
    { col: 6, label: 'Country Code', type: 'select' },
    { col: 9, label: 'Invoice No', type: 'text' },
    { col: 22, label: 'Sector', type: 'select' },           // not on the page
    { col: 24, label: 'Remarks', type: 'text' },            // past the row's end
  ],
};

// Columns A..J: contract in C, unit in F, an unknown country in G, invoice in J.
const row = ['1', 'note', ' C-77 ', '', '', 'PCS', 'Narnia', '', '', ' KTR-1 '];

let pageCount = 0;

async function openPage(html) {
  pageCount += 1;
  const { page, host } = await env.open(env.portal.page(`/ords/issue${pageCount}`, `<!doctype html><body>${html}</body>`));
  await page.waitForLoadState('load');
  return { page, host };
}


// Each form control's value and the kind of mark it carries ("none" when unmarked).
function formState(page) {
  return page.evaluate((ids) => {
    const kinds = { 'rgb(31, 157, 85)': 'ok', 'rgb(211, 158, 0)': 'skip', 'rgb(214, 69, 69)': 'bad', '': 'none' };
    const state = {};
    for (const id of ids) {
      const el = document.getElementById(id);
      if (el) state[id] = { value: el.value, mark: kinds[el.style.outlineColor] || el.style.outlineColor };
    }
    return state;
  }, formIds);
}

test('fill enters the contract, waits for the lookup, then sets every mapped field', async (t) => {
  for (const mark of [false, true]) {
    await t.test(`mark ${mark}`, async () => {
      const { page, host } = await openPage(issueForm);
      const answer = await runStep(page, host, 'fill', { row, cfg, mark });

      assert.deepEqual(answer.issues, ['Country Code (select-miss)', 'Sector (no-field)']);
      assert.equal(squash(answer.oldText), await portalTextOf(page));
      assert.ok(answer.oldText.length > 60000, 'oldText is not cut');
      assert.match(answer.oldText, /Contract C-77 loaded/);

      const m = (kind) => (mark ? kind : 'none');
      assert.deepEqual(await formState(page), {
        P419_TOS_NO: { value: 'C-77', mark: m('ok') },
        P419_IMPORTER: { value: 'Buyer of C-77', mark: m('skip') },
        P419_UNIT: { value: 'PCS', mark: m('ok') },
        P419_COUNTRY: { value: '', mark: m('bad') },
        P419_INV: { value: 'KTR-1', mark: m('ok') },
        P419_REM: { value: 'portal note', mark: m('skip') },
      });
      // The value is in the box before Enter; change follows the blur again.
      assert.deepEqual(await page.evaluate(() => contractEvents), [
        'focus=', 'input=C-77', 'change=C-77',
        'keydown:Enter=C-77', 'keypress:Enter=C-77', 'keyup:Enter=C-77',
        'blur=C-77', 'change=C-77',
      ]);
    });
  }
});

test('fill stops before the form without a contract field or a contract number', async () => {
  const noContractField = issueForm.replace('* Master LC/Contract No :', 'Master LC');
  const cases = [
    { name: 'blank contract cell', html: issueForm, row: ['1', '', '   ', 'x', '', 'PCS'], cfg, want: 'Contract No (empty)' },
    { name: 'row ends before the contract column', html: issueForm, row: ['1'], cfg, want: 'Contract No (empty)' },
    { name: 'negative contract column', html: issueForm, row, cfg: { ...cfg, contract_col: -1 }, want: 'Contract No (empty)' },
    { name: 'no contract field', html: noContractField, row, cfg, want: 'Contract No (no-field)' },
    { name: 'no contract field and no number', html: noContractField, row: [], cfg, want: 'Contract No (no-field)' },
  ];
  for (const c of cases) {
    const { page, host } = await openPage(c.html);
    const before = await formState(page);
    const answer = await runStep(page, host, 'fill', { row: c.row, cfg: c.cfg, mark: true });
    assert.deepEqual(answer, { issues: [c.want] }, c.name);
    await new Promise((r) => setTimeout(r, 300));   // past the lookup's delay, had Enter been pressed
    assert.deepEqual(await formState(page), before, c.name + ': form untouched');
    assert.deepEqual(await page.evaluate(() => contractEvents), [], c.name + ': contract box untouched');
  }
});

// A lookup answered by the site after `ms`, its body `bodyMs` after its headers; with `chained`,
// its answer starts a second request and only that one's answer brings the Unit option.
env.lookupAnswers = 0;
function lookupSite() {
  env.portal.page('/ords/lookup', (req, res) => {
    const query = new URL(req.url, 'http://x').searchParams;
    setTimeout(() => {
      env.lookupAnswers += 1;
      res.writeHead(200, { 'content-type': 'application/json' });
      res.flushHeaders();
      setTimeout(() => res.end('{"ok":true}'), Number(query.get('bodyMs')));
    }, Number(query.get('ms')));
  });
}

// Page 419 with the portal's ways of looking a contract up and of changing fields after them.
function readyForm({ lookup, invoiceBuiltMs = 0, countryResetsInvoice = '', invoiceResetsItself = false }) {
  return `
<table>
  <tr><td>Master LC/Contract No</td><td><input id="P419_TOS_NO"></td></tr>
  <tr><td>Unit</td><td><select id="P419_UNIT"><option value="">- Select -</option></select></td></tr>
  <tr><td>Country Code</td><td><select id="P419_COUNTRY"><option value="">- Select -</option><option value="BD">BD - Bangladesh</option></select></td></tr>
  <tr><td>Invoice No</td><td id="invoice-cell"></td></tr>
</table>
<script>
  const addUnit = () => document.getElementById('P419_UNIT').add(new Option('PCS - Pieces', 'PCS'));
  // A request answered after ms, then what its answer does; the test waits for those on their way.
  window.answersOnTheirWay = 0;
  const ask = (ms, then, bodyMs = 0) => {
    window.answersOnTheirWay++;
    return fetch('/ords/lookup?ms=' + ms + '&bodyMs=' + bodyMs).then((reply) => reply.json()).then(then)
      .finally(() => { window.answersOnTheirWay--; });
  };
  const lookups = {
    fetch: () => ask(400, addUnit),
    lateBody: () => ask(0, addUnit, 700),
    chained: () => ask(300, () => ask(300, addUnit)),
    xhr: () => { const x = new XMLHttpRequest(); x.open('GET', '/ords/lookup?ms=400'); x.onload = addUnit; x.send(); },
    timer: () => setTimeout(addUnit, 1300),
  };
  const buildInvoice = () => {
    const box = document.createElement('input');
    box.id = 'P419_INV';
    document.getElementById('invoice-cell').appendChild(box);
    if (${invoiceResetsItself}) box.addEventListener('change', () => ask(200, () => { box.value = 'PORTAL'; }));
  };
  // The invoice box is there at once, or built that long after Enter.
  if (${invoiceBuiltMs} === 0) buildInvoice();
  document.getElementById('P419_TOS_NO').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    lookups['${lookup}']();
    if (${invoiceBuiltMs} > 0) setTimeout(buildInvoice, ${invoiceBuiltMs});
  });
  document.getElementById('P419_COUNTRY').addEventListener('change', () => {
    if ('${countryResetsInvoice}') ask(300, () => { document.getElementById('P419_INV').value = '${countryResetsInvoice}'; });
  });
</script>`;
}

const readyCfg = {
  contract_col: 0,
  contract_label: 'Master LC/Contract No',
  contract_wait: 2000,
  field_map: [
    { col: 1, label: 'Unit', type: 'select' },
    { col: 2, label: 'Country Code', type: 'select' },
    { col: 3, label: 'Invoice No', type: 'text' },
  ],
};
const readyRow = ['C-77', 'PCS', 'BD', 'KTR-9'];

test('fill waits until the portal is ready, field by field, and reads every value back', async () => {
  lookupSite();
  const filled = { issues: [], unit: 'PCS', invoice: 'KTR-9' };
  const cases = [
    { name: 'a lookup by fetch', form: { lookup: 'fetch' }, want: filled },
    { name: 'a lookup by XMLHttpRequest', form: { lookup: 'xhr' }, want: filled },
    { name: 'a lookup by fetch whose body comes 700 ms after its headers', form: { lookup: 'lateBody' }, want: filled },
    { name: 'two chained requests', form: { lookup: 'chained' }, want: filled },
    { name: 'a lookup without requests: the whole contract_wait', form: { lookup: 'timer' }, want: filled },
    { name: 'a field built after the lookup', form: { lookup: 'fetch', invoiceBuiltMs: 1500 }, want: filled },
    { name: 'a field a later answer empties is set again', form: { lookup: 'fetch', countryResetsInvoice: 'X-RESET' },
      want: filled },
    { name: 'a field the portal keeps changing is not left so',
      form: { lookup: 'fetch', invoiceResetsItself: true },
      want: { issues: ['Invoice No (changed by the portal)'], unit: 'PCS', invoice: 'PORTAL' } },
    { name: 'fixed: the pause, then every field at once, nothing read back',
      form: { lookup: 'fetch', invoiceResetsItself: true }, mode: 'fixed',
      want: { issues: [], unit: 'PCS', invoice: 'PORTAL' } },
    { name: 'fixed: a field built late is missed', form: { lookup: 'fetch', invoiceBuiltMs: 6000 }, mode: 'fixed',
      want: { issues: ['Invoice No (no-field)'], unit: 'PCS', invoice: undefined } },
  ];
  for (const c of cases) {
    const { page, host } = await openPage(readyForm(c.form));
    const answer = await runStep(page, host, 'fill', { row: readyRow, cfg: { ...readyCfg, wait_mode: c.mode }, mark: false });
    await page.waitForFunction(() => window.answersOnTheirWay === 0); // an answer still on its way lands
    const values = await page.evaluate(() => ({
      unit: document.getElementById('P419_UNIT').value,
      invoice: document.getElementById('P419_INV')?.value,
    }));
    assert.deepEqual({ issues: answer.issues, ...values }, c.want, c.name);
  }
});

test('hasForm answers whether the labelled control is on the page', async () => {
  const { page, host } = await openPage(issueForm);
  assert.equal(await runStep(page, host, 'hasForm', { label: 'Master LC/Contract No' }), true);
  assert.equal(await runStep(page, host, 'hasForm', { label: 'Master LC' }), false);
  const other = await openPage('<p>Master LC/Contract No</p>');
  assert.equal(await runStep(other.page, other.host, 'hasForm', { label: 'Master LC/Contract No' }), false);
});

test('create', async (t) => {
  // An earlier button shows the text Create; the link further down submits the request CREATE.
  const buttons = `
    <button id="shows-create" type="button">Create</button>
    <p>Form</p>
    <a id="submits-create" href="javascript:apex.submit(%7Brequest:%27CREATE%27%7D);">Create EXP</a>
    <script>
      window.seen = [];
      window.apex = { submit: (request) => seen.push('submit ' + request) };
      document.getElementById('shows-create').addEventListener('click', () => seen.push('button clicked'));
    </script>`;

  await t.test('submits the button carrying the request, 30 ms after answering', async () => {
    const { page, host } = await openPage(buttons);
    const early = await page.evaluate(async () => {
      window.__FORMIQA.run(900, 'create', { label: 'Create' });
      await new Promise((r) => setTimeout(r, 0));
      return { mark: window.__kelbMark, seen: seen.slice() };
    });
    assert.deepEqual(early, { mark: 1, seen: [] });
    assert.deepEqual(await host.waitFor('step', (m) => m.id === 900), { t: 'step', id: 900, ok: true, v: true });
    await page.waitForFunction(() => seen.length > 0);
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(await page.evaluate(() => seen), ['submit CREATE']);
  });

  await t.test('answers a text when there is no such button', async () => {
    const { page, host } = await openPage(buttons);
    assert.equal(await runStep(page, host, 'create', { label: 'Save' }), 'Create button not found.');
    assert.equal(await page.evaluate(() => window.__kelbMark), undefined);
  });
});
