// The page step formCheck, run through the real dispatcher: what it finds and misses on a form
// like page 419 and page 3, the marks it puts on the page, and their removal.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, runStep, startStep } from './harness.mjs';

const env = browserSuite();

// Page 419's layout with a renamed invoice label, a date component, an APEX Create button and a
// portal style sheet that would hide every div and outline of the page's own.
const issueForm = `
<style>div { display: none !important; } * { outline: none; }</style>
<table>
  <tr><td>* Master LC/Contract No :</td><td><input id="P419_TOS_NO"></td></tr>
  <tr><td>Unit</td><td><select id="P419_UNIT"></select></td></tr>
  <tr><td>Invoice Number</td><td><input id="P419_INV" style="background: rgb(250, 250, 210)"></td></tr>
  <tr><td>Invoice Date</td><td><oj-input-date id="P419_INV_DATE"><input id="P419_INV_DATE_in"></oj-input-date></td></tr>
</table>
<a id="B_CREATE" href="javascript:apex.submit({request:'CREATE'})">Create</a>`;

const issueNeeds = {
  fields: [
    { label: 'Master LC/Contract No' }, { label: 'Unit' }, { label: 'Invoice No' },
    { label: 'Invoice Date' }, { label: 'Sector' },
  ],
  buttons: [{ label: 'Create' }],
  mark: true,
};

// Page 3 before a Search (the search form) and after one (an EXP's items and Apply Changes).
const searchForm = `
<table>
  <tr><td><label for="P3_ADSCODE2">AD Code</label></td><td><input id="P3_ADSCODE2"></td></tr>
  <tr><td><label for="P3_EXP_SERIAL2">EXP Serial</label></td><td><input id="P3_EXP_SERIAL2"></td></tr>
</table>
<button id="B_SEARCH" onclick="apex.submit({request:'SEARCH'})">Search</button>`;
const expShown = searchForm + `
<span id="P3_EXP_SERIAL">000123</span>
<table><tr><td>Invoice No:</td><td><input id="P3_INVOICE_NO" disabled></td></tr></table>
<button id="B_SAVE" onclick="apex.submit({request:'SAVE'})">Apply Changes</button>`;

const dupNeeds = {
  fields: [
    { label: 'AD Code', id: 'P3_ADSCODE2' }, { label: 'EXP Serial', id: 'P3_EXP_SERIAL2' },
    { label: 'Invoice No', id: 'P3_INVOICE_NO', needs: 'P3_EXP_SERIAL' },
    { label: 'Custom Office', id: 'P3_CUSOTM_CODE', needs: 'P3_EXP_SERIAL' },
  ],
  buttons: [{ label: 'Search', request: 'SEARCH' }, { label: 'Apply Changes', request: 'SAVE', needs: 'P3_EXP_SERIAL' }],
  mark: true,
};

let pageCount = 0;
async function openPage(html) {
  pageCount += 1;
  const { page, host } = await env.open(env.portal.page(`/ords/check${pageCount}`, `<!doctype html><body>${html}</body>`));
  await page.waitForLoadState('load');
  return { page, host };
}


// The outline colour of each element ("none" unmarked), and the check's box: shown or not, and its lines.
function marksOf(page, ids) {
  return page.evaluate((list) => {
    const marks = {};
    for (const id of list) {
      const el = document.getElementById(id);
      marks[id] = el.style.outlineColor === 'rgb(31, 157, 85)' ? 'ok' : el.style.outlineColor || 'none';
    }
    const box = document.getElementById('formiqa-form-check');
    const lines = box ? [...box.children].filter((c) => c.tagName === 'DIV').map((c) => c.textContent) : null;
    const shown = box ? getComputedStyle(box).display !== 'none' && box.getBoundingClientRect().height > 0 : false;
    return { marks, box: lines && { shown, position: getComputedStyle(box).position, lines } };
  }, ids);
}

const issueIds = ['P419_TOS_NO', 'P419_UNIT', 'P419_INV', 'P419_INV_DATE_in', 'B_CREATE'];

test('formCheck finds the fields by label and the button, marks them, and lists what is missing in a box', async () => {
  const { page, host } = await openPage(issueForm);
  const answer = await runStep(page, host, 'formCheck', issueNeeds);
  assert.deepEqual(answer, {
    fields: 3, buttons: 1, missingFields: ['Invoice No', 'Sector'], missingButtons: [], notShown: [],
  });
  assert.deepEqual(await marksOf(page, issueIds), {
    marks: { P419_TOS_NO: 'ok', P419_UNIT: 'ok', P419_INV: 'none', P419_INV_DATE_in: 'ok', B_CREATE: 'ok' },
    // Shown over the portal's own style sheet, which hides every div.
    box: { shown: true, position: 'fixed', lines: ['Formiqa: not found on this form', 'field “Invoice No”', 'field “Sector”'] },
  });

  // The box's own words are never taken for the portal's labels.
  const again = await runStep(page, host, 'formCheck', { ...issueNeeds, buttons: [{ label: 'Save' }] });
  assert.deepEqual(again.missingFields, ['Invoice No', 'Sector']);
  assert.deepEqual(again.missingButtons, ['Save']);
  assert.deepEqual((await marksOf(page, issueIds)).box.lines.slice(1), ['field “Invoice No”', 'field “Sector”', 'button “Save”']);
  assert.deepEqual(await runStep(page, host, 'fill', {
    row: ['', '', 'C-1', '', '', '', '', '', '', 'KTR-1'],
    cfg: { contract_col: 2, contract_label: 'Master LC/Contract No', contract_wait: 1, wait_mode: 'fixed',
      field_map: [{ col: 9, label: 'Invoice No', type: 'text' }] },
    mark: false,
  }).then((a) => a.issues), ['Invoice No (no-field)']);
});

test('a label shown before its control is looked at again until the control is built', async () => {
  const { page, host } = await openPage('<table><tr><td>Transport Doc Date</td><td id="late"></td></tr></table>');
  const needs = { fields: [{ label: 'Transport Doc Date' }, { label: 'Sector' }], buttons: [], mark: true, wait: 8000 };
  const id = await startStep(page, 'formCheck', needs);
  // The date component builds its input while the check looks.
  await page.evaluate(() => { document.getElementById('late').innerHTML = '<input id="TD">'; });
  const m = await host.waitFor('step', (s) => s.id === id, 10000);
  assert.deepEqual(m.v, { fields: 1, buttons: 0, missingFields: ['Sector'], missingButtons: [], notShown: [] });
});

test('the marks and the box go with the next check or the box’s ×, and each element gets its own style back', async () => {
  const { page, host } = await openPage(issueForm);
  const before = await page.evaluate(() => document.getElementById('P419_INV').style.cssText);
  const renamed = { ...issueNeeds, fields: [{ label: 'Invoice Number' }, { label: 'Sector' }] };
  await runStep(page, host, 'formCheck', renamed);
  assert.equal((await marksOf(page, issueIds)).marks.P419_INV, 'ok');

  // Everything found: the earlier marks are gone, the new ones placed, and no box.
  await runStep(page, host, 'formCheck', { ...issueNeeds, fields: [{ label: 'Unit' }], buttons: [] });
  assert.deepEqual(await marksOf(page, issueIds), {
    marks: { P419_TOS_NO: 'none', P419_UNIT: 'ok', P419_INV: 'none', P419_INV_DATE_in: 'none', B_CREATE: 'none' },
    box: null,
  });
  assert.equal(await page.evaluate(() => document.getElementById('P419_INV').style.cssText), before);

  await runStep(page, host, 'formCheck', issueNeeds);
  await page.click('#formiqa-form-check button');
  assert.deepEqual(await marksOf(page, issueIds), {
    marks: { P419_TOS_NO: 'none', P419_UNIT: 'none', P419_INV: 'none', P419_INV_DATE_in: 'none', B_CREATE: 'none' },
    box: null,
  });
});

test('formCheck finds items by id, and leaves what needs a shown EXP aside until the page shows one', async () => {
  const cases = [
    {
      name: 'before a Search', html: searchForm,
      answer: { fields: 2, buttons: 1, missingFields: [], missingButtons: [], notShown: ['Invoice No', 'Custom Office', 'Apply Changes'] },
      box: null,
    },
    {
      name: 'an EXP shown', html: expShown,
      // A disabled item is on the page: the fill leaves it alone, and it is no portal change.
      answer: { fields: 3, buttons: 2, missingFields: ['Custom Office'], missingButtons: [], notShown: [] },
      box: ['Formiqa: not found on this form', 'field “Custom Office”'],
    },
    {
      name: 'an EXP shown without Apply Changes', html: expShown.replace(/<button id="B_SAVE".*<\/button>/, ''),
      answer: { fields: 3, buttons: 1, missingFields: ['Custom Office'], missingButtons: ['Apply Changes'], notShown: [] },
      box: ['Formiqa: not found on this form', 'field “Custom Office”', 'button “Apply Changes”'],
    },
  ];
  for (const c of cases) {
    const { page, host } = await openPage(c.html);
    assert.deepEqual(await runStep(page, host, 'formCheck', dupNeeds), c.answer, c.name);
    const shown = await marksOf(page, ['P3_ADSCODE2', 'B_SEARCH']);
    assert.deepEqual(shown.marks, { P3_ADSCODE2: 'ok', B_SEARCH: 'ok' }, c.name);
    assert.deepEqual(shown.box && shown.box.lines, c.box, c.name);
  }
});

test('formCheck without marks leaves the page as it was', async () => {
  const { page, host } = await openPage(issueForm);
  const before = await page.content();
  const answer = await runStep(page, host, 'formCheck', { ...issueNeeds, mark: false });
  assert.deepEqual(answer.missingFields, ['Invoice No', 'Sector']);
  assert.equal(await page.content(), before);
});
