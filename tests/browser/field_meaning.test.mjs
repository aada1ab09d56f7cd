// The read back before Create and Apply Changes compares by meaning: a value the portal only
// formatted (a number's separators, a date's format, a list's code for its name, case and spaces)
// keeps the row; another number, day, option or a cut text leaves it undone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, bundledScript, runStep } from './harness.mjs';

const env = browserSuite();
const meaningScript = bundledScript("import { keepsMeaning } from './field_meaning.js';\nwindow.keepsMeaning = keepsMeaning;");

let pageCount = 0;

async function openPage(html, script) {
  pageCount += 1;
  const { page, host } = await env.open(env.portal.page(`/ords/meaning${pageCount}`, `<!doctype html><body>${html}</body>`),
    script ? { script } : {});
  await page.waitForLoadState('load');
  return { page, host };
}

test('what a field shows keeps the meaning of the sheet\'s value, by the field\'s kind', async () => {
  const { page } = await openPage('', meaningScript);
  // [kind, shown, sheet's value, same meaning]; a list's shown value is [option value, option text].
  const cases = [
    ['num', '45,250.50', '45250.5', true],
    ['num', '45250.50', '45,250.5', true],
    ['num', '45\u00a0250.50', '45250.5', true],
    ['num', 'Tk 45,250.50', '45250.5', true],
    ['num', '\u09F345,250.50', '45250.5', true],
    ['num', '$1,200', '1200', true],
    ['num', '1,200.00 BDT', '1200', true],
    ['num', 'USD 1,200', '1200.', true],
    ['num', '12,34,567.00', '1234567', true],
    ['num', '0.50', '.5', true],
    ['num', '007', '7', true],
    ['num', '45,205.50', '45250.5', false],
    ['num', '45,250.51', '45250.5', false],
    ['num', '1,5', '1.5', false],
    ['num', '1,5', '15', false],
    ['num', '-12', '12', false],
    ['num', '', '12', false],
    ['num', 'n/a', 'n/a', true],
    ['date', '15-JAN-2026', '15/01/2026', true],
    ['date', '15-jan-2026', '2026-01-15', true],
    ['date', '2026-01-15T00:00:00', '15-01-2026', true],
    ['date', '2026-01-15 10:30', '15 January 2026', true],
    ['date', '5/3/2026', '05/03/2026', true],
    ['date', '15-JAN-26', '15/01/2026', true],
    ['date', '16-JAN-2026', '15/01/2026', false],
    ['date', '01/15/2026', '15/01/2026', false],
    ['date', '15/02/2026', '15/01/2026', false],
    ['date', '', '15/01/2026', false],
    ['date', '30/02/2026', '30/02/2026', true],
    ['date', '30/02/2026', '02/03/2026', false],
    ['select', ['BD', 'BD - Bangladesh'], 'bd', true],
    ['select', ['BD', 'BD - Bangladesh'], ' BD  -  bangladesh ', true],
    ['select', ['IN', 'IN - India'], 'BD', false],
    ['select', ['IN', 'IN - India'], 'Bangladesh', false],
    ['select', ['', '- Select -'], 'BD', false],
    ['text', 'KTR 9', ' ktr   9 ', true],
    ['text', 'MV SEA\nBREEZE', 'MV Sea Breeze', true],
    ['text', 'MV Sea', 'MV Sea Breeze', false],
    ['text', 'KTR-8', 'KTR-9', false],
    ['text', '45,250.50', '45250.5', true],
    ['text', '45,250.50', '45250.05', false],
    ['text', '123', '00123', false],
    ['text', '0123', '123', false],
    ['text', '0.50', '.5', true],
  ];
  for (const [kind, shown, wanted, same] of cases) {
    const reading = Array.isArray(shown) ? { value: shown[0], text: shown[1] } : { value: shown };
    assert.equal(await page.evaluate(([k, r, w]) => keepsMeaning(k, r, w, 'held-elsewhere'), [kind, reading, wanted]), same,
      `${kind}: ${JSON.stringify(shown)} for ${JSON.stringify(wanted)}`);
  }
});

test('a list keeps the option the fill chose by a part of its text, and a date the portal\'s own reading of it', async () => {
  const { page } = await openPage('', meaningScript);
  const keeps = (kind, reading, wanted, held) => page.evaluate(([k, r, w, h]) => keepsMeaning(k, r, w, h), [kind, reading, wanted, held]);
  assert.equal(await keeps('select', { value: '301', text: '301 - Chittagong Customs House' }, 'Chittagong', '301'), true);
  assert.equal(await keeps('select', { value: '302', text: '302 - Chittagong ICD' }, 'Chittagong', '301'), false);
  // A sheet date in no known format: what the portal held once it took it.
  assert.equal(await keeps('date', { value: '15-JAN-2026' }, '15th of Jan', '15-JAN-2026'), true);
  assert.equal(await keeps('date', { value: '16-JAN-2026' }, '15th of Jan', '15-JAN-2026'), false);
  assert.equal(await keeps('text', undefined, 'KTR-9', 'KTR-9'), false);
});


// The portal's dynamic actions: a change of a field asks the server (a round trip) and writes its
// answer back into the field, as `rewrites` (item id → function source) makes it from the value.
function formattingScript(rewrites) {
  return `<script>
  window.answersOnTheirWay = 0;
  const rewrites = {${Object.entries(rewrites).map(([id, fn]) => `${JSON.stringify(id)}: ${fn}`).join(',')}};
  for (const id of Object.keys(rewrites)) {
    document.getElementById(id).addEventListener('change', (e) => {
      const box = e.target;
      window.answersOnTheirWay++;
      fetch('/ords/format?ms=150').then((reply) => reply.text()).then(() => { box.value = rewrites[id](box.value); })
        .finally(() => { window.answersOnTheirWay--; });
    });
  }
</script>`;
}

function formatSite() {
  env.portal.page('/ords/format', (req, res) => setTimeout(() => res.end('{}'), 150));
}

const toAmount = "(v) => Number(v.replace(/,/g, '')).toLocaleString('en-US', { minimumFractionDigits: 2 })";
const toMonthName = `(v) => { const [d, m, y] = v.split('/'); return d + '-' + ['JAN','FEB','MAR'][m - 1] + '-' + y; }`;
const upper = '(v) => v.toUpperCase()';

const issueForm = (rewrites) => `
<table>
  <tr><td>Master LC/Contract No</td><td><input id="P419_TOS_NO"></td></tr>
  <tr><td>Quantity</td><td><input id="P419_QUANTITY"></td></tr>
  <tr><td>Invoice No</td><td><input id="P419_INVOICE_NO"></td></tr>
  <tr><td>Invoice Date</td><td><input id="P419_INVOICE_DATE"></td></tr>
  <tr><td>Country Code</td><td><select id="P419_COUNTRY"><option value="">- Select -</option>
    <option value="BD">BD - Bangladesh</option><option value="IN">IN - India</option></select></td></tr>
</table>${formattingScript(rewrites)}`;

const issueCfg = {
  contract_col: 0,
  contract_label: 'Master LC/Contract No',
  contract_wait: 300,
  field_map: [
    { col: 1, label: 'Quantity', type: 'text' },
    { col: 2, label: 'Invoice No', type: 'text' },
    { col: 3, label: 'Invoice Date', type: 'date' },
    { col: 4, label: 'Country Code', type: 'select' },
  ],
};

test('fill: a row the portal only formatted is ready for Create; one whose meaning it changed is not', async () => {
  formatSite();
  const formats = { P419_QUANTITY: toAmount, P419_INVOICE_NO: upper, P419_INVOICE_DATE: toMonthName };
  const row = ['C-77', '45250.5', 'ktr-9', '15/01/2026', 'Bangladesh'];
  const cases = [
    { name: 'formatted', rewrites: formats, issues: [],
      shown: ['45,250.50', 'KTR-9', '15-JAN-2026', 'BD'] },
    { name: 'another number', rewrites: { ...formats, P419_QUANTITY: "() => '45,205.50'" },
      issues: ['Quantity (changed by the portal)'] },
    { name: 'a cut text', rewrites: { ...formats, P419_INVOICE_NO: '(v) => v.slice(0, 3)' },
      issues: ['Invoice No (changed by the portal)'] },
    { name: 'another day', rewrites: { ...formats, P419_INVOICE_DATE: "() => '16-JAN-2026'" },
      issues: ['Invoice Date (changed by the portal)'] },
    { name: 'another option', rewrites: { ...formats, P419_COUNTRY: "() => 'IN'" },
      issues: ['Country Code (changed by the portal)'] },
  ];
  for (const c of cases) {
    const { page, host } = await openPage(issueForm(c.rewrites));
    const answer = await runStep(page, host, 'fill', { row, cfg: issueCfg, mark: false }, 20000);
    assert.deepEqual(answer.issues, c.issues, c.name);
    if (!c.shown) continue;
    await page.waitForFunction(() => window.answersOnTheirWay === 0);
    const shown = await page.evaluate(() => ['P419_QUANTITY', 'P419_INVOICE_NO', 'P419_INVOICE_DATE', 'P419_COUNTRY']
      .map((id) => document.getElementById(id).value));
    assert.deepEqual(shown, c.shown, c.name);
  }
});

const dupForm = (rewrites) => `
<table>
  <tr><td>Quantity</td><td><input id="P3_QUANTITY"></td></tr>
  <tr><td>Custom Office</td><td><select id="P3_CUSOTM_CODE"><option value="">- Select -</option>
    <option value="301">301 - Chittagong Customs House</option><option value="302">302 - Chittagong ICD</option></select></td></tr>
  <tr><td>Bill of Export Number</td><td><input id="P3_EXPORT_BILL_NUMBER"></td></tr>
</table>
<input type="checkbox" id="P3_DUP_FLAG_0">${formattingScript(rewrites)}`;

test('dupFill: items the portal only formatted are ready for Apply Changes; another number is not', async () => {
  formatSite();
  const fields = [
    { item: 'P3_QUANTITY', type: 'num', value: '1200', label: 'Quantity' },
    { item: 'P3_CUSOTM_CODE', type: 'select', value: '301 - Chittagong Customs House', label: 'Custom Office' },
    { item: 'P3_EXPORT_BILL_NUMBER', type: 'text', value: 'c-123', label: 'Bill of Export Number' },
  ];
  const formats = { P3_QUANTITY: toAmount, P3_EXPORT_BILL_NUMBER: upper };
  const cases = [
    { name: 'formatted', rewrites: formats, issues: [] },
    { name: 'another number', rewrites: { ...formats, P3_QUANTITY: "() => '12,000.00'" }, issues: ['Quantity (changed by the portal)'] },
    { name: 'another office', rewrites: { ...formats, P3_CUSOTM_CODE: "() => '302'" }, issues: ['Custom Office (changed by the portal)'] },
  ];
  for (const c of cases) {
    const { page, host } = await openPage(dupForm(c.rewrites));
    const answer = await runStep(page, host, 'dupFill', { fields, ack: 'P3_DUP_FLAG', mark: false }, 20000);
    assert.deepEqual(answer.issues, c.issues, c.name);
  }
});
