// The EXP Duplicate steps on the Duplicate Reporting page (page 3): search for an
// EXP, check it is the one shown, fill its items and the acknowledge box, press
// Apply Changes, read the portal's answer.

import { apexItem, submitPage } from './page_crossing.js';
import {
  SUCCESS_SELECTOR, asText, clickCreate, findCreate, fire, firstOption, inPanel, markEl, messageBoxes,
  messageOf, norm, portalText, setDateWhenReady
} from './form_helpers.js';
import { shownBy } from './field_meaning.js';
import { SETTLE_MS, readBackSet } from './portal_requests.js';
import { leaving } from './steps.js';
import { errorMessage } from './dispatcher.js';

var DUP_ERROR_SELECTOR = '#APEX_ERROR_MESSAGE,.htmldbStdErr,.htmldbUlErr,.t-Alert--danger,' +
  '.a-Notification--error,.t-Form-error,.apex-page-item-error-message,span.error,div.error,.text-danger';
var DUP_SUCCESS_SELECTOR = SUCCESS_SELECTOR;

// Used when the host sends no date wait.
var DUP_DATE_WAIT = 10000;

// Each distinct message once: APEX often shows one both at the top and beside its item.
function dupErr() {
  var text = '';
  try {
    var found = document.querySelectorAll(DUP_ERROR_SELECTOR);
    for (var i = 0; i < found.length; i++) {
      if (inPanel(found[i])) continue;
      var message = messageOf(found[i]);
      if (message && text.indexOf(message) < 0) text += message + ' | ';
    }
  } catch (e) {
    // Keep what was collected.
  }
  if (text.slice(-3) === ' | ') text = text.slice(0, -3);
  return text.slice(0, 300);
}

// Through the APEX item when the page knows it, so the portal's scripts see the value.
function putDupItem(id, value) {
  var el = document.getElementById(id);
  if (!el) throw new Error(id + ' not found');
  var item = apexItem(id);
  if (item && item.node) {
    item.setValue(value);
  } else {
    el.value = value;
    fire(el, 'change');
  }
}

// The button when there is one, else the page's own submit with the request.
function pressLater(btn, request) {
  setTimeout(function () {
    if (btn) clickCreate(btn);
    else submitPage(request);
  }, 30);
}

// Answers before the press so the answer reaches the host before the page unloads.
export function dupSearch(arg) {
  putDupItem('P3_ADSCODE2', asText(arg.ad));
  putDupItem('P3_EXP_SERIAL2', asText(arg.serial));
  putDupItem('P3_EXP_YEAR2', asText(arg.year));
  window.__kelbMark = 1;
  pressLater(findCreate('SEARCH'), 'SEARCH');
  return true;
}

// An item's value, or its text when it is shown as plain text.
function shownItemText(id) {
  var el = document.getElementById(id);
  if (!el) return '';
  var value = asText(el.value);
  return (value === '' ? asText(el.textContent) : value).trim();
}

// NaN (equal to nothing) for a blank text, which Number would read as 0.
function asNumber(text) {
  return text.trim() === '' ? NaN : Number(text);
}

// The page shows the wanted EXP and it can be reported as a duplicate.
export function dupCheck(arg) {
  var serial = shownItemText('P3_EXP_SERIAL');
  var year = shownItemText('P3_EXP_YEAR');
  var found = serial !== '' &&
    asNumber(serial) === asNumber(asText(arg.serial)) &&
    (year === '' || year === asText(arg.year)) &&
    document.getElementById('P3_DUP_FLAG') !== null;
  return { found: found, err: dupErr() };
}

function isOff(el, property, attribute) {
  return property in el ? el[property] === true : el.hasAttribute(attribute);
}

// There, enabled, writable and laid out.
function usable(el) {
  if (!el) return false;
  if (el.tagName === 'INPUT' && el.type === 'hidden') return false;
  if (isOff(el, 'disabled', 'disabled') || isOff(el, 'readOnly', 'readonly')) return false;
  return !!(el.offsetWidth || el.offsetHeight || el.getClientRects().length);
}

// A list's option for a spreadsheet value: exact text or value; then, for a value written
// as code - name, the option with that code; then the first real option containing the text.
function dupOption(list, value) {
  var want = norm(value);
  var options = list.options || [];
  var exact = firstOption(options, function (o) { return norm(o.text) === want || norm(o.value) === want; });
  if (exact) return exact;
  var code = /^\s*(\d+)\s*-/.exec(value);
  if (code) {
    var coded = firstOption(options, function (o) {
      return o.value === code[1] || norm(o.text).indexOf(code[1] + '-') === 0;
    });
    if (coded) return coded;
  }
  return firstOption(options, function (o) { return o.value !== '' && norm(o.text).indexOf(want) >= 0; });
}

// One entry of the row; answers an issue text, or '' when the item took its value.
async function fillDupEntry(el, field, deadline) {
  var value = asText(field.value);
  var item = apexItem(field.item);
  if (field.type === 'select') {
    var option = dupOption(el, value);
    if (!option) return field.label + ': "' + value + '" not in the list';
    if (item && item.node) {
      item.setValue(option.value);
    } else {
      el.value = option.value;
      fire(el, 'change');
    }
  } else if (field.type === 'date') {
    var held = await setDateWhenReady(field.item, value, deadline);
    if (!held) return field.label + ': date not accepted (' + value + ')';
  } else if (item && item.node) {
    item.setValue(value);
  } else {
    el.focus();
    el.value = value;
    fire(el, 'input');
    fire(el, 'change');
    el.blur();
  }
  return '';
}

// The acknowledge box: the APEX checkbox's first option, else a checkbox by item name.
function ackBox(ack) {
  var byId = document.getElementById(ack + '_0');
  if (byId) return byId;
  var boxes = document.querySelectorAll('input[type=checkbox]');
  for (var i = 0; i < boxes.length; i++) {
    if (boxes[i].name === ack) return boxes[i];
  }
  return null;
}

// Ticks by clicking first, so the portal's handlers run, then by setting it.
function tickAck(ack, mark) {
  var box = ackBox(asText(ack));
  if (!box) return 'Acknowledge checkbox not found';
  if (!box.checked) box.click();
  if (!box.checked) {
    box.checked = true;
    fire(box, 'change');
  }
  if (!box.checked) return 'Acknowledge checkbox could not be ticked';
  if (mark) markEl(box, 'ok');
  return '';
}

// Fills one row. A bad entry does not stop the rest; items the page does not offer
// are listed as skipped. The page's messages at the end are there before Apply Changes. All date
// items share one deadline; lateDates counts the issues of date boxes that did not take their value
// within it (the portal's date box is often only slow). Unless waitMode is "fixed",
// every value is read back once the portal has settled (see readBackItems).
export async function dupFill(arg) {
  var issues = [];
  var lateDates = 0;
  var skipped = [];
  var set = [];
  var mark = arg.mark === true;
  var deadline = Date.now() + (arg.dateWait ? arg.dateWait : DUP_DATE_WAIT);
  var fields = arg.fields || [];
  for (var i = 0; i < fields.length; i++) {
    var field = fields[i];
    var el = document.getElementById(field.item);
    if (!usable(el)) {
      skipped.push(field.label);
      if (mark && el && el.tagName !== 'INPUT') markEl(el, 'skip');
      continue;
    }
    var issue;
    try {
      issue = await fillDupEntry(el, field, deadline);
    } catch (e) {
      issues.push(field.label + ': ' + errorMessage(e));
      continue;
    }
    if (issue) {
      issues.push(issue);
      if (field.type === 'date') lateDates += 1;
      if (mark) markEl(document.getElementById(field.item) || el, 'bad');
      continue;
    }
    set.push({ field: field, wanted: asText(field.value), held: itemValue(field.item) });
    if (mark) markEl(el, 'ok');
  }
  var ackIssue = tickAck(arg.ack, mark);
  if (ackIssue) issues.push(ackIssue);
  if (arg.waitMode !== 'fixed' && issues.length === 0) issues = await readBackItems(set, deadline);
  return { issues: issues, lateDates: lateDates, skipped: skipped, filled: set.length, messages: dupMessages() };
}

// fillDupEntry, with a fault inside it given as the item's issue.
async function fillDupItem(el, field, deadline) {
  try {
    return await fillDupEntry(el, field, deadline);
  } catch (e) {
    return field.label + ': ' + errorMessage(e);
  }
}

// The value the page holds for an item: the APEX item's, else its element's.
function itemValue(id) {
  var item = apexItem(id);
  if (item && item.node) {
    try {
      return asText(item.getValue());
    } catch (e) {
      // The element is read instead.
    }
  }
  var el = document.getElementById(id);
  return el ? asText(el.value) : '';
}

// Once the portal has settled, every filled item must still mean its value. An item a portal
// script changed is filled once more; one that still differs is an issue, and Apply Changes is
// not pressed.
function readBackItems(set, deadline) {
  return readBackSet(set, deadline, function (entry) {
    return shownBy(document.getElementById(entry.field.item), itemValue(entry.field.item));
  }, async function (entry) {
    var el = document.getElementById(entry.field.item);
    var issue = el ? await fillDupItem(el, entry.field, Date.now() + SETTLE_MS) : 'gone';
    return issue ? null : itemValue(entry.field.item);
  });
}

// Apply Changes; answers before the press, like dupSearch.
export function dupSave() {
  var btn = findCreate('SAVE');
  window.__kelbMark = 1;
  pressLater(btn, 'SAVE');
  return true;
}

// The words "Action Processed" in the portal's text.
function actionProcessedText() {
  var found = /action processed\.?/i.exec(portalText());
  return found ? found[0] : '';
}

// The page's error and success boxes as messageBoxes lists them; without a success box, the
// words "Action Processed" in the page's text count as one.
function dupMessages() {
  var boxes = messageBoxes(DUP_ERROR_SELECTOR + ',' + DUP_SUCCESS_SELECTOR);
  try {
    var processed = boxes.some(function (b) { return b.success; }) ? '' : actionProcessedText();
    if (processed) boxes.push({ text: processed, success: true });
  } catch (e) {
    // The boxes alone.
  }
  return boxes;
}

// What the portal answered to Apply Changes, and whether this is still the page it was
// pressed on (the mark goes with the page) and whether it is on its way out.
export function dupResult() {
  var ok = '';
  try {
    var found = document.querySelectorAll(DUP_SUCCESS_SELECTOR);
    for (var i = 0; i < found.length; i++) {
      if (inPanel(found[i])) continue;
      var message = messageOf(found[i]);
      if (message && ok.indexOf(message) < 0) ok += message + ' ';
    }
    if (!ok) ok = actionProcessedText();
  } catch (e) {
    // Keep what was collected.
  }
  return {
    err: dupErr(),
    ok: ok.trim().slice(0, 200),
    messages: dupMessages(),
    ready: document.readyState,
    mark: window.__kelbMark === 1,
    leaving: leaving
  };
}
