// Document helpers the page steps use to work the portal's forms: find a control
// by its printed label, set it so the portal's scripts notice, find and press an
// action button, mark what was filled, read the page's text and messages.

import { apexItem, submitPage } from './page_crossing.js';

export var PANEL_ID = 'formiqa-panel';
// The form check's box on the page, listing the fields it did not find (form_check.js).
export var CHECK_BOX_ID = 'formiqa-form-check';

// What a label can lead to; hidden inputs never count.
export var CONTROL_SELECTOR = 'input:not([type=hidden]),select,textarea';
// Elements whose text may be a field's label, in document order.
export var LABEL_SELECTOR = 'td, th, label, span, a, div';
// From a label up to the cell whose siblings hold its control.
export var CELL_SELECTOR = 'td, th, div, label';
var BUTTON_SELECTOR = 'a,button,input[type=submit],input[type=button],[role=button]';

// Every element where the portal prints its messages, APEX's success box included.
export var MESSAGE_SELECTOR = '#APEX_ERROR_MESSAGE,#APEX_SUCCESS_MESSAGE,.t-Alert,.htmldbStdErr,' +
  '.htmldbUlErr,.error,.alert,.validation-summary-errors,.field-validation-error,' +
  '.text-danger,.msg,.message,[id*=lblMsg],[id*=Message]';
// The boxes in which the portal tells that an action went well.
export var SUCCESS_SELECTOR = '#APEX_SUCCESS_MESSAGE,.t12success,.htmldbSuccessMessage,#echoMessage,.t-Alert--success';

var MARK_OK = { outline: '#1f9d55', background: 'rgba(31,157,85,.10)' };
var MARK_SKIP = { outline: '#d39e00', background: 'rgba(211,158,0,.10)' };
var MARK_BAD = { outline: '#d64545', background: 'rgba(214,69,69,.10)' };

// Label, button and option texts compare after this: required-field asterisks
// gone, white space collapsed, a trailing ".", ":" run dropped, lower case.
export function norm(s) {
  var text = s === null || s === undefined ? '' : String(s);
  return text
    .replace(/\*/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[\s.:]+$/, '')
    .toLowerCase();
}

export function asText(value) {
  return value === null || value === undefined ? '' : String(value);
}

export function sleep(ms) {
  return new Promise(function (resolve) { setTimeout(resolve, ms); });
}

export function fire(el, type) {
  el.dispatchEvent(new Event(type, { bubbles: true }));
}

export function pressEnter(el) {
  ['keydown', 'keypress', 'keyup'].forEach(function (type) {
    el.dispatchEvent(new KeyboardEvent(type, {
      key: 'Enter', code: 'Enter', keyCode: 13, which: 13, bubbles: true
    }));
  });
}

// True when the element is Formiqa's own, not the portal's: the side panel or the form check's
// box, or inside one of them.
export function inPanel(el) {
  return !!(el && el.closest && el.closest('#' + PANEL_ID + ',#' + CHECK_BOX_ID));
}

// The control that belongs to a label element: inside one of the next four
// siblings of its cell, else the one after it in its table row.
export function controlNear(el) {
  var cell = el.closest(CELL_SELECTOR) || el;
  var sibling = cell.nextElementSibling;
  for (var i = 0; i < 4 && sibling; i++) {
    var inside = sibling.querySelector(CONTROL_SELECTOR);
    if (inside) return inside;
    sibling = sibling.nextElementSibling;
  }
  var row = cell.closest('tr');
  return row ? rowControlAfter(row, cell) : null;
}

// The row's first control that follows the cell (or lies in it), else its first control.
function rowControlAfter(row, cell) {
  var controls = row.querySelectorAll(CONTROL_SELECTOR);
  for (var i = 0; i < controls.length; i++) {
    if (cell.compareDocumentPosition(controls[i]) & Node.DOCUMENT_POSITION_FOLLOWING) return controls[i];
  }
  return controls.length ? controls[0] : null;
}

// The first control reached through an element whose whole text is the label.
export function findField(labelText) {
  var target = norm(labelText);
  var candidates = document.querySelectorAll(LABEL_SELECTOR);
  for (var i = 0; i < candidates.length; i++) {
    var candidate = candidates[i];
    if (inPanel(candidate) || norm(candidate.textContent) !== target) continue;
    var control = controlNear(candidate);
    if (control) return control;
  }
  return null;
}

// A button's link and click script, where APEX buttons name their request.
function buttonProbe(btn) {
  return decodeURIComponent(btn.getAttribute('href') || '') + ' ' + (btn.getAttribute('onclick') || '');
}

// The button that submits the request named by the label, else the first one showing the label.
export function findCreate(label) {
  var want = norm(label);
  var carriesRequest = new RegExp('request\\s*:\\s*[\'"]' + want.toUpperCase() + '[\'"]', 'i');
  var buttons = document.querySelectorAll(BUTTON_SELECTOR);
  var shown = null;
  for (var i = 0; i < buttons.length; i++) {
    var btn = buttons[i];
    if (inPanel(btn)) continue;
    if (carriesRequest.test(buttonProbe(btn))) return btn;
    if (!shown && norm(btn.value || btn.textContent) === want) shown = btn;
  }
  return shown;
}

// Submits the button's APEX request through apex.submit when it has one, else clicks it.
export function clickCreate(btn) {
  var request = /request\s*:\s*['"]([^'"]+)['"]/i.exec(buttonProbe(btn));
  if (request && submitPage(request[1])) return;
  btn.click();
}

// Puts a value into a control; answers "ok", "empty", "no-field" or "select-miss".
export function setValue(el, type, value) {
  if (!el) return 'no-field';
  var text = (value === null || value === undefined ? '' : String(value)).trim();
  if (!text) return 'empty';
  if (type === 'select') return chooseOption(el, text);
  el.focus();
  el.value = text;
  fire(el, 'input');
  fire(el, 'change');
  fire(el, 'keyup');
  el.blur();
  return 'ok';
}

// An exact option (text or value) anywhere wins over an earlier one that only contains the text.
function chooseOption(list, value) {
  var want = norm(value);
  var options = list.options || [];
  var found = firstOption(options, function (o) { return norm(o.text) === want || norm(o.value) === want; }) ||
    firstOption(options, function (o) { return norm(o.text).indexOf(want) >= 0; });
  if (found) found.selected = true;
  fire(list, 'change');
  return found ? 'ok' : 'select-miss';
}

export function firstOption(options, test) {
  for (var i = 0; i < options.length; i++) {
    if (test(options[i])) return options[i];
  }
  return null;
}

// The first input of an element that is not hidden (a JET component's inner input).
function shownInput(el) {
  return el.querySelector('input:not([type=hidden])');
}

// The element a mark goes on: a date component's inner input, else the control itself.
export function markTarget(el) {
  return el.tagName === 'OJ-INPUT-DATE' ? (shownInput(el) || el) : el;
}

// Colours a filled control: "ok" green, "skip" amber, anything else red.
export function markEl(el, kind) {
  if (!el) return;
  var target = markTarget(el);
  var colours = kind === 'ok' ? MARK_OK : kind === 'skip' ? MARK_SKIP : MARK_BAD;
  target.style.outline = '2px solid ' + colours.outline;
  target.style.outlineOffset = '1px';
  target.style.background = colours.background;
}

function bodyText() {
  try {
    var body = document.body;
    if (!body) return '';
    return body.innerText || body.textContent || '';
  } catch (e) {
    return '';
  }
}

// The page's text without the side panel's: its row labels and log lines carry EXP numbers
// and change during a row, and only the portal's own text may decide a row's outcome.
export function portalText() {
  var text = bodyText();
  var panel = document.getElementById(PANEL_ID);
  var panelText = panel ? (panel.innerText || panel.textContent || '') : '';
  return panelText ? text.split(panelText).join('') : text;
}

// What the portal is saying now, each message once and followed by " | ", at most 300
// characters. A message box inside another one found (APEX's .t-Alert inside its message
// container) is part of that one's text.
export function errorText() {
  var text = '';
  try {
    var found = document.querySelectorAll(MESSAGE_SELECTOR);
    var taken = [];
    for (var i = 0; i < found.length; i++) {
      if (inPanel(found[i]) || insideAny(found[i], taken)) continue;
      var message = messageOf(found[i]);
      if (!message) continue;
      taken.push(found[i]);
      text += message + ' | ';
    }
  } catch (e) {
    // Keep what was collected.
  }
  return text.slice(0, 300);
}

// The portal's message boxes of `selector` as a list, each text once: {text, success}, success
// when the box tells that an action went well. A box inside one already taken is part of it. The
// host compares the lists from before and after a press: only a box that came with the press is
// the portal's answer to it.
export function messageBoxes(selector) {
  var boxes = [];
  try {
    var found = document.querySelectorAll(selector);
    var taken = [];
    var texts = [];
    for (var i = 0; i < found.length; i++) {
      if (inPanel(found[i]) || insideAny(found[i], taken)) continue;
      var message = messageOf(found[i]);
      if (!message) continue;
      taken.push(found[i]);
      if (texts.indexOf(message) >= 0) continue;
      texts.push(message);
      boxes.push({ text: message, success: isSuccessBox(found[i]) });
    }
  } catch (e) {
    // Keep what was collected.
  }
  return boxes;
}

function isSuccessBox(el) {
  return el.matches(SUCCESS_SELECTOR) || el.querySelector(SUCCESS_SELECTOR) !== null;
}

function insideAny(el, containers) {
  for (var i = 0; i < containers.length; i++) {
    if (containers[i].contains(el)) return true;
  }
  return false;
}

export function messageOf(el) {
  return (el.innerText || '').trim() || (el.textContent || '').trim();
}

// Oracle JET date items build their inner input after the page has loaded and
// take a value only then: keep trying until the portal holds a date or the
// (absolute) deadline passes. Answers the held value, or '' when none was taken.
export async function setDateWhenReady(id, value, deadline) {
  for (;;) {
    var el = document.getElementById(id);
    var item = apexItem(id);
    var input = el ? shownInput(el) : null;
    if (el && (input || el.tagName !== 'OJ-INPUT-DATE')) {
      var held = await tryDate(item, input, value);
      if (held) return held;
    }
    if (Date.now() >= deadline) return '';
    await sleep(50);  // a look costs next to nothing; the row waits on the component
  }
}

// One attempt: through the APEX item, then by typing into the input.
async function tryDate(item, input, value) {
  if (item && item.node) {
    try { item.setValue(value); } catch (e) { /* the input is tried next */ }
  }
  var held = await heldWithin(item, input, 300);
  if (held || !input) return held;
  input.focus();
  input.value = value;
  fire(input, 'input');
  fire(input, 'change');
  input.blur();
  return heldWithin(item, input, 300);
}

// Checks the held value every 50 ms until it is there or ms have passed.
async function heldWithin(item, input, ms) {
  var until = Date.now() + ms;
  for (;;) {
    var held = heldDate(item, input);
    if (held || Date.now() >= until) return held;
    await sleep(50);
  }
}

// The value the portal holds: the APEX item's, else the input's while it is in the page.
function heldDate(item, input) {
  var held = '';
  if (item && item.node) {
    try {
      var got = item.getValue();
      held = got === null || got === undefined ? '' : String(got);
    } catch (e) {
      held = '';
    }
  }
  if (!held && input && input.isConnected) held = input.value;
  return held;
}

