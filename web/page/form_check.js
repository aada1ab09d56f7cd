// The form check: looks on the open form for every field and button a tool's run needs, the way
// the fill steps find them, before a run's first row and when the clerk asks. What it found is
// outlined as a filled field is; what it did not find cannot be outlined, so a small box on the
// page lists it. The next check, or the box's ×, takes the marks and the box away again.

import {
  CHECK_BOX_ID, LABEL_SELECTOR, asText, findCreate, findField, inPanel, markEl, markTarget, norm, sleep
} from './form_helpers.js';

// The elements the last check marked, each with the inline style it had before.
var checkedMarks = [];

// arg: {fields: [{label, id, needs}], buttons: [{label, request, needs}], mark, wait}. A field with an
// id is found by it (the Duplicate Reporting items), else by its label as findField finds it; a
// button by its APEX request, else its text (findCreate). An entry with `needs` exists only while
// the element of that id is on the page (the items of an EXP shown after a Search): without it,
// the entry is listed as not shown, neither found nor missing. A label shown without its control
// yet (a date component builds its input late) is looked for again until `wait` ms have passed.
// Answers {fields, buttons: the counts found, missingFields, missingButtons, notShown: labels}.
export async function formCheck(arg) {
  clearFormCheck();
  var mark = arg.mark === true;
  var until = Date.now() + (Number(arg.wait) || 0);
  var answer = { fields: 0, buttons: 0, missingFields: [], missingButtons: [], notShown: [] };
  var fields = arg.fields || [];
  for (var i = 0; i < fields.length; i++) {
    var field = fields[i];
    lookFor(field, await fieldOnceBuilt(field, until), 'fields', 'missingFields', answer, mark);
  }
  (arg.buttons || []).forEach(function (btn) {
    lookFor(btn, buttonOnPage(btn), 'buttons', 'missingButtons', answer, mark);
  });
  if (mark && (answer.missingFields.length || answer.missingButtons.length)) {
    showMissing(answer.missingFields, answer.missingButtons);
  }
  return answer;
}

function lookFor(entry, el, foundKey, missingKey, answer, mark) {
  var label = asText(entry.label);
  if (!isShown(entry)) {
    answer.notShown.push(label);
    return;
  }
  if (!el) {
    answer[missingKey].push(label);
    return;
  }
  answer[foundKey] += 1;
  if (mark) markChecked(el);
}

function isShown(entry) {
  return !entry.needs || document.getElementById(entry.needs) !== null;
}

async function fieldOnceBuilt(field, until) {
  for (;;) {
    var el = isShown(field) ? fieldOnPage(field) : null;
    if (el || field.id || !isShown(field) || Date.now() >= until || !labelShown(field.label)) return el;
    await sleep(100);
  }
}

// Whether the portal prints the label, whether or not its control is there.
function labelShown(label) {
  var target = norm(label);
  var candidates = document.querySelectorAll(LABEL_SELECTOR);
  for (var i = 0; i < candidates.length; i++) {
    if (!inPanel(candidates[i]) && norm(candidates[i].textContent) === target) return true;
  }
  return false;
}

function fieldOnPage(field) {
  if (field.id) {
    var el = document.getElementById(field.id);
    return el && !inPanel(el) ? el : null;
  }
  return findField(field.label);
}

function buttonOnPage(btn) {
  return findCreate(btn.request || btn.label);
}

// Outlines a found element green, keeping its own inline style to put back.
function markChecked(el) {
  var target = markTarget(el);
  for (var i = 0; i < checkedMarks.length; i++) {
    if (checkedMarks[i].el === target) return;
  }
  var style = target.style;
  checkedMarks.push({ el: target, outline: style.outline, outlineOffset: style.outlineOffset, background: style.background });
  markEl(el, 'ok');
}

// Takes away the last check's marks and its box.
function clearFormCheck() {
  checkedMarks.forEach(function (m) {
    m.el.style.outline = m.outline;
    m.el.style.outlineOffset = m.outlineOffset;
    m.el.style.background = m.background;
  });
  checkedMarks = [];
  var box = document.getElementById(CHECK_BOX_ID);
  if (box) box.remove();
}

// Every declaration inline and important: the portal's style sheets must not hide the box.
function styled(el, declarations) {
  Object.keys(declarations).forEach(function (name) {
    el.style.setProperty(name, declarations[name], 'important');
  });
  return el;
}

var CHECK_BOX_STYLE = {
  position: 'fixed', left: '12px', bottom: '12px', 'z-index': '2147483646', display: 'block',
  'max-width': '320px', 'max-height': '40vh', overflow: 'auto', margin: '0', padding: '8px 28px 8px 10px',
  background: '#fff5f5', color: '#222', border: '2px solid #d64545', 'border-radius': '6px',
  'box-shadow': '0 2px 10px rgba(0,0,0,.25)', font: '13px/1.45 system-ui, sans-serif', 'text-align': 'left'
};

// The fixed box that lists what the check did not find, each name as the configuration gives it.
function showMissing(fields, buttons) {
  var box = styled(document.createElement('div'), CHECK_BOX_STYLE);
  box.id = CHECK_BOX_ID;
  box.setAttribute('role', 'status');
  var title = styled(document.createElement('div'), { 'font-weight': '700', color: '#b02a2a', display: 'block' });
  title.textContent = 'Formiqa: not found on this form';
  box.appendChild(title);
  fields.forEach(function (label) { box.appendChild(missingLine('field “' + label + '”')); });
  buttons.forEach(function (label) { box.appendChild(missingLine('button “' + label + '”')); });
  var close = styled(document.createElement('button'), {
    position: 'absolute', top: '2px', right: '4px', border: '0', background: 'transparent', color: '#555',
    font: '16px/1 system-ui, sans-serif', cursor: 'pointer', padding: '2px 4px', display: 'block'
  });
  close.type = 'button';
  close.textContent = '×';
  close.title = 'Remove the form check’s marks';
  close.addEventListener('click', clearFormCheck);
  box.appendChild(close);
  (document.body || document.documentElement).appendChild(box);
}

function missingLine(text) {
  var line = styled(document.createElement('div'), { display: 'block', color: '#222' });
  line.textContent = text;
  return line;
}
