// The EXP Issue steps: is the form there, type one spreadsheet row into it, press Create.

import {
  MESSAGE_SELECTOR, clickCreate, findCreate, findField, fire, markEl, messageBoxes, portalText, pressEnter,
  setValue, sleep
} from './form_helpers.js';
import { shownBy } from './field_meaning.js';
import { portalAnswered, portalRequests, readBackSet } from './portal_requests.js';

export function hasForm(arg) {
  return findField(arg.label) !== null;
}

// A row's cell as text; a cell past either end of the row is empty.
function cellAt(row, col) {
  var cell = row && col >= 0 ? row[col] : undefined;
  return cell === null || cell === undefined ? '' : String(cell);
}

// Enters the contract number, waits while the portal fills the form from it, then
// sets every mapped field. Answers the problems found, and the page text and message
// boxes afterwards, which tell what was on the page before Create from its answer.
// With wait_mode "fixed" the wait is the whole contract_wait; otherwise it ends when the
// portal has answered the lookup, each field is set once its control is there, and every
// value is read back before the answer.
export async function fill(arg) {
  var cfg = arg.cfg;
  var row = arg.row || [];
  var contractBox = findField(cfg.contract_label);
  var contract = cellAt(row, cfg.contract_col).trim();
  if (!contractBox) return { issues: ['Contract No (no-field)'] };
  if (!contract) return { issues: ['Contract No (empty)'] };

  var fixed = cfg.wait_mode === 'fixed';
  var deadline = Date.now() + cfg.contract_wait;
  var startedBefore = portalRequests.started;
  enterContract(contractBox, contract);
  if (fixed) await sleep(cfg.contract_wait);
  else await portalAnswered(startedBefore, deadline);
  if (arg.mark) markEl(contractBox, 'ok');

  var issues = [];
  var set = [];
  var fields = cfg.field_map || [];
  for (var i = 0; i < fields.length; i++) {
    var field = fields[i];
    var value = cellAt(row, field.col);
    var control = fixed || !value.trim() ? findField(field.label) : await controlWhenReady(field.label, deadline);
    var code = setValue(control, field.type, value);
    if (code !== 'ok' && code !== 'empty') issues.push(field.label + ' (' + code + ')');
    if (code === 'ok') set.push({ field: field, wanted: value.trim(), held: control.value });
    if (arg.mark && control) markEl(control, code === 'ok' ? 'ok' : code === 'empty' ? 'skip' : 'bad');
  }
  if (!fixed && issues.length === 0) issues = await readBack(set, deadline);
  return { issues: issues, oldText: portalText(), messages: messageBoxes(MESSAGE_SELECTOR) };
}

// Extra time the fields get, past contract_wait, to become ready.
var FIELDS_READY_MS = 2000;

// The field's control once it is there and enabled (a date component has built its input);
// at the deadline, whatever findField gives.
async function controlWhenReady(label, deadline) {
  var until = deadline + FIELDS_READY_MS;
  for (;;) {
    var control = findField(label);
    if ((control && !control.disabled) || Date.now() >= until) return control;
    await sleep(50);
  }
}

// Once the portal has settled, every set field must still mean its value. A field a portal
// script changed is set once more; one that still differs is an issue, and the row is not created.
function readBack(set, deadline) {
  return readBackSet(set, deadline, function (entry) {
    return shownBy(findField(entry.field.label));
  }, function (entry) {
    var control = findField(entry.field.label);
    setValue(control, entry.field.type, entry.wanted);
    return control ? control.value : '';
  });
}

// The portal looks the contract up on Enter in its box; change is fired again after
// the blur for the pages that look it up on leaving the box instead.
function enterContract(box, contract) {
  box.focus();
  box.value = contract;
  fire(box, 'input');
  fire(box, 'change');
  pressEnter(box);
  box.blur();
  fire(box, 'change');
}

// Answers before the click so the answer reaches the host before the page unloads.
export function create(arg) {
  var btn = findCreate(arg.label);
  if (!btn) return 'Create button not found.';
  window.__kelbMark = 1;
  setTimeout(function () { clickCreate(btn); }, 30);
  return true;
}
