// The Settings view of the two sheet tools in the side panel: each field's portal label (or, for
// Duplicate Reporting, its portal item), its sheet column, its kind, the waits and the wait mode.
// The host checks every change, writes config.json and answers the view again, or the refusal that
// is shown next to the field. "Pick on the page" takes a label from the next portal field clicked.

import {
  CELL_SELECTOR, CONTROL_SELECTOR, LABEL_SELECTOR, controlNear, findField, inPanel, norm
} from './form_helpers.js';
import { askUser } from './dialogs.js';
import { addPanelCss } from './panel_style.js';
import { button, esc, heading } from './panel_sections.js';
import { addLocalLine, forgetBody, renderPanel } from './panel.js';
import { hostCall } from './panel_actions.js';

var SETTINGS_COMMANDS = {
  issue: { view: 'issueSettings', set: 'issueSettingSet', reset: 'issueSettingReset', name: 'EXP Issue' },
  dup: { view: 'dupSettings', set: 'dupSettingSet', reset: 'dupSettingReset', name: 'Duplicate Reporting' }
};
// What a pick swallows outside the panel, so that the portal's own handlers do not act on the click.
var PICK_EVENTS = ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'dblclick'];
var ITEM_ID = /^[A-Za-z0-9_]+$/;
var PICK_LABEL_MAX = 200;

var settingsTool = '';      // the tool whose Settings view is open
var settingsView = null;    // the host's last answer for it
var settingsRefusals = {};  // setting id → { msg, typed }: the host's refusal and the value it refused
var pickFor = '';           // the setting id a pick fills, while it waits for a click on the page

addPanelCss([
  '#formiqa-panel .xp-btn.xp-set-open{width:auto;margin:0 0 6px auto;padding:3px 10px;font-size:11.5px}',
  '#formiqa-panel .xp-set-top{display:flex;align-items:center;gap:8px}',
  '#formiqa-panel .xp-set-top .xp-btn{width:auto;flex:0 0 auto;margin:0}',
  '#formiqa-panel .xp-set-top b{flex:1;font-size:13px}',
  '#formiqa-panel .xp-sf{border:1px solid #e3e8ef;border-left:3px solid #e3e8ef;border-radius:6px;padding:4px 8px;margin:6px 0}',
  '#formiqa-panel .xp-sf.xp-changed{border-left-color:#0b5cad}',
  '#formiqa-panel .xp-sf.xp-refused{border-color:#c0392b}',
  '#formiqa-panel .xp-sf-row{display:flex;align-items:center;gap:6px}',
  '#formiqa-panel .xp-sf-row>span{color:#667085;font-size:11.5px;flex:0 0 auto}',
  '#formiqa-panel .xp-sf-row .xp-sf-name{flex:1;color:#1f2a37;font-size:12px;font-weight:600;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}',
  '#formiqa-panel .xp-sf input[type=text]{flex:1;min-width:0;margin:3px 0;padding:4px 6px}',
  '#formiqa-panel .xp-sf select{flex:1;min-width:0;border:1px solid #e3e8ef;border-radius:6px;padding:3px 4px;margin:3px 0;',
  ' font-size:12px;color:#1f2a37;background:#fff}',
  '#formiqa-panel .xp-sf .xp-btn{width:auto;flex:0 0 auto;margin:3px 0;padding:3px 8px;font-size:11.5px}',
  '#formiqa-panel .xp-sf .xp-btn.xp-picking{background:#9a6a00;border-color:#9a6a00;color:#fff}',
  '#formiqa-panel .xp-err{color:#c0392b;font-size:11.5px;margin:2px 0}',
  '#formiqa-panel .xp-warn{color:#9a6a00;font-size:11.5px}',
  'html.xp-pick-on,html.xp-pick-on *{cursor:crosshair!important}',
  'html.xp-pick-on #formiqa-panel button{cursor:pointer!important}'
].join('\n'));

// The Settings view's presses (data-a), looked up beside panel_actions.js's PANEL_ACTIONS.
export var SETTINGS_ACTIONS = {
  settingsOpen: function (el) { openSettings(el.getAttribute('data-tool')); },
  setBack: closeSettings,
  setPick: function (el) { togglePick(el.getAttribute('data-set-id')); },
  setReset: function (el) { resetSetting(el.getAttribute('data-set-id')); },
  setResetAll: function () {
    var name = SETTINGS_COMMANDS[settingsTool].name;
    if (askUser('Put every ' + name + ' setting shown here back to its built-in value?')) sendSetting('reset', { all: true }, '*', '');
  }
};

// The button in a tool's section that opens its Settings view.
export function settingsButton(tool) {
  return button('⚙ Settings', 'settingsOpen', 'set-open', false, ' data-tool="' + tool + '" title="Field labels, columns and waits"');
}

function settingsOpenFor(tab) {
  return settingsTool !== '' && settingsTool === tab;
}

// The Settings view when it belongs to the tab drawn now; else none, and a pick still waiting ends.
export function settingsSectionFor(tab, s) {
  if (settingsOpenFor(tab)) return settingsSection(s);
  stopPicking();
  return null;
}

function openSettings(tool) {
  if (!SETTINGS_COMMANDS[tool]) return;
  settingsTool = tool;
  settingsView = null;
  settingsRefusals = {};
  redrawSettings();
  hostCall(SETTINGS_COMMANDS[tool].view, {}, function (view) {
    if (settingsTool !== tool) return;
    settingsView = view;
    redrawSettings();
  });
}

function closeSettings() {
  endPick();
  settingsTool = '';
  settingsView = null;
  settingsRefusals = {};
  redrawSettings();
}

function redrawSettings() {
  forgetBody();
  renderPanel();
}

// ---------------------------------------------------------------- changes

// "f.<i>.<key>" for a field's setting, else the member's key.
function settingArgs(id) {
  var parts = id.split('.');
  return parts[0] === 'f' ? { field: Number(parts[1]), key: parts[2] } : { key: id };
}

// A change the clerk made in a setting's box (the panel's change handler sends it here).
export function changeSetting(el) {
  var id = el.getAttribute('data-set');
  var args = settingArgs(id);
  args.value = el.value;
  sendSetting('set', args, id, el.value);
}

function resetSetting(id) {
  var args = settingArgs(id);
  delete args.key;
  if (args.field === undefined) args.key = id;
  sendSetting('reset', args, id, '');
}

// Sends a change; the host's answer is the view, its refusal is kept next to the setting.
function sendSetting(kind, args, id, typed) {
  var tool = settingsTool;
  return window.app(SETTINGS_COMMANDS[tool][kind], args).then(function (view) {
    if (settingsTool !== tool) return;
    settingsView = view;
    forgetRefusals(kind === 'reset' ? id : '', id);
    redrawSettings();
  }, function (e) {
    if (settingsTool !== tool) return;
    settingsRefusals[id] = { msg: refusalText(e), typed: typed };
    redrawSettings();
  });
}

// After an accepted change: its own refusal, and on a reset those of the field or of every setting.
function forgetRefusals(resetId, id) {
  delete settingsRefusals[id];
  Object.keys(settingsRefusals).forEach(function (key) {
    if (resetId === '*' || (resetId && key.indexOf(resetId + '.') === 0)) delete settingsRefusals[key];
  });
}

function refusalText(e) {
  return e && e.message ? e.message : String(e);
}

// ---------------------------------------------------------------- view

function settingsSection(s) {
  var tool = settingsTool;
  var html = '<div class="xp-set-top">' + button('← Back', 'setBack') + '<b>' + SETTINGS_COMMANDS[tool].name +
    ' settings</b></div>';
  var v = settingsView;
  if (!v) return { html: html + '<div class="xp-info xp-muted">Loading…</div>', list: null };
  var running = s.running === tool;
  if (running) stopPicking();
  html += running
    ? '<div class="xp-hint">Settings cannot change while ' + SETTINGS_COMMANDS[tool].name + ' runs — stop it first.</div>'
    : '<div class="xp-hint">Each change is saved to config.json at once and used from the next row or test fill. ' +
      (tool === 'issue' ? 'A label is the field’s label as the portal prints it.' : 'An item is the portal field’s id.') +
      '</div>';
  if (tool === 'issue') {
    html += heading('Contract') + contractSetting(v, running) + heading('Fields');
    v.fields.forEach(function (f, i) { html += issueFieldSetting(v, f, i, running); });
  } else {
    html += heading('Fields');
    v.fields.forEach(function (f, i) { html += dupFieldSetting(v, f, i, running); });
  }
  html += heading('Waits');
  v.waits.forEach(function (w) { html += waitSetting(w, running); });
  html += settingBox(v.waitMode.changed, ['wait_mode'],
    settingRow('<span class="xp-sf-name">Wait mode</span>' + choiceBox('wait_mode', v.waitMode.value, v.modes, running) +
      resetButton('wait_mode', v.waitMode.changed, running)));
  html += button('Reset all', 'setResetAll', '', running);
  return { html: html, list: null };
}

function contractSetting(v, running) {
  var c = v.contract;
  return settingBox(c.labelChanged || c.colChanged, ['contract_label', 'contract_col'],
    settingRow('<span class="xp-sf-name">Master LC/Contract No</span>' +
      resetButton('contract_label', c.labelChanged, running, 'Reset label') +
      resetButton('contract_col', c.colChanged, running, 'Reset column')) +
    settingRow('<span>Label</span>' + textBox('contract_label', c.label, running) + pickButton('contract_label', running)) +
    settingRow('<span>Column</span>' + columnBox('contract_col', c.col, v.columns, running)));
}

function issueFieldSetting(v, f, i, running) {
  var id = 'f.' + i;
  return settingBox(f.changed, [id + '.label', id + '.col', id + '.type'],
    settingRow('<span>' + (i + 1) + '</span>' + textBox(id + '.label', f.label, running) + pickButton(id + '.label', running)) +
    settingRow('<span>Column</span>' + columnBox(id + '.col', f.col, v.columns, running) +
      choiceBox(id + '.type', f.type, v.kinds, running) + resetButton(id, f.changed && f.builtIn, running)));
}

function dupFieldSetting(v, f, i, running) {
  var id = 'f.' + i;
  var missing = v.headings.length && !f.inSheet ? '<div class="xp-warn">Not in the loaded sheet</div>' : '';
  return settingBox(f.changed, [id + '.item', id + '.cols', id + '.type'],
    settingRow('<span>' + (i + 1) + '</span>' + textBox(id + '.item', f.item, running) + pickButton(id + '.item', running)) +
    settingRow('<span>Headings</span>' + textBox(id + '.cols', f.cols.join('; '), running)) +
    settingRow('<span>Kind</span>' + choiceBox(id + '.type', f.type, v.kinds, running) +
      resetButton(id, f.changed && f.builtIn, running)) + missing);
}

function waitSetting(w, running) {
  return settingBox(w.changed, [w.key],
    settingRow('<span class="xp-sf-name" title="' + esc(w.min + '–' + w.max + ' ms') + '">' + esc(w.name) + '</span>' +
      textBox(w.key, String(w.value), running, ' inputmode="numeric" style="flex:0 0 76px"') + '<span>ms</span>' +
      resetButton(w.key, w.changed, running)));
}

// A setting's frame: marked when it differs from the built-in value, and the refusals of its ids under it.
function settingBox(changed, ids, inner) {
  var refusals = ids.filter(function (id) { return settingsRefusals[id]; }).map(function (id) {
    return '<div class="xp-err" data-err="' + esc(id) + '">' + esc(settingsRefusals[id].msg) + '</div>';
  }).join('');
  return '<div class="xp-sf' + (changed ? ' xp-changed' : '') + (refusals ? ' xp-refused' : '') + '">' + inner + refusals + '</div>';
}

function settingRow(inner) {
  return '<div class="xp-sf-row">' + inner + '</div>';
}

function settingInputId(id) {
  return 'xp-set-' + id.replace(/[^A-Za-z0-9_-]/g, '-');
}

// A refused value stays in its box, so the clerk corrects what was typed.
function shownValue(id, value) {
  return settingsRefusals[id] ? settingsRefusals[id].typed : value;
}

function textBox(id, value, running, extra) {
  return '<input type="text" id="' + settingInputId(id) + '" data-set="' + esc(id) + '" value="' +
    esc(shownValue(id, value)) + '" autocomplete="off"' + (extra || '') + (running ? ' disabled' : '') + '>';
}

function choiceBox(id, value, choices, running) {
  var options = choices.map(function (c) {
    return '<option value="' + esc(c[0]) + '"' + (c[0] === value ? ' selected' : '') + '>' + esc(c[1]) + '</option>';
  });
  if (!choices.some(function (c) { return c[0] === value; })) {
    options.unshift('<option value="' + esc(value) + '" selected>' + esc(value || '(none)') + '</option>');
  }
  return '<select id="' + settingInputId(id) + '" data-set="' + esc(id) + '"' + (running ? ' disabled' : '') + '>' +
    options.join('') + '</select>';
}

// The loaded sheet's columns to choose from, else a column letter to type.
function columnBox(id, col, columns, running) {
  if (!columns.length) return textBox(id, columnName(col), running, ' style="flex:0 0 56px" title="Column letter, e.g. J"');
  var choices = columns.map(function (c) { return [String(c.n), c.name]; });
  if (col > columns.length) choices.unshift([String(col), columnName(col) + ' (not in the sheet)']);
  return choiceBox(id, String(col), choices, running);
}

// The letters of a column counted from 1.
function columnName(n) {
  var letters = '';
  for (var k = n; k > 0; k = Math.floor((k - 1) / 26)) letters = String.fromCharCode(65 + (k - 1) % 26) + letters;
  return letters;
}

function resetButton(id, changed, running, label) {
  if (!changed) return '';
  return button(label || 'Reset', 'setReset', '', running, ' data-set-id="' + esc(id) + '" title="Back to the built-in value"');
}

function pickButton(id, running) {
  var on = pickFor === id;
  return button(on ? 'Cancel' : 'Pick', 'setPick', on ? 'picking' : '', running,
    ' data-set-id="' + esc(id) + '" title="' + (on ? 'Stop picking (Esc)' : 'Click the field on the portal page') + '"');
}

// ---------------------------------------------------------------- pick on the page

// A second press on the same Pick cancels; a press on another moves the pick there.
function togglePick(id) {
  var same = pickFor === id;
  endPick();
  if (!same) startPick(id);
}

function startPick(id) {
  pickFor = id;
  PICK_EVENTS.forEach(function (type) { window.addEventListener(type, onPickEvent, true); });
  window.addEventListener('keydown', onPickKey, true);
  window.addEventListener('pagehide', endPick, true);
  document.documentElement.classList.add('xp-pick-on');
  addLocalLine('info', 'Click the field on the portal form — Esc cancels');
  redrawSettings();
}

function endPick() {
  if (!pickFor) return;
  stopPicking();
  redrawSettings();
}

// Ends a pick without drawing: the caller draws.
function stopPicking() {
  if (!pickFor) return;
  pickFor = '';
  PICK_EVENTS.forEach(function (type) { window.removeEventListener(type, onPickEvent, true); });
  window.removeEventListener('keydown', onPickKey, true);
  window.removeEventListener('pagehide', endPick, true);
  document.documentElement.classList.remove('xp-pick-on');
}

function onPickKey(e) {
  if (!e.isTrusted || e.key !== 'Escape') return;
  e.preventDefault();
  e.stopImmediatePropagation();
  endPick();
}

// The clerk's own click outside the panel ends the pick; the portal never sees it.
function onPickEvent(e) {
  if (!e.isTrusted || inPanel(e.target)) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (e.type !== 'click') return;
  var id = pickFor;
  var picked = settingsTool === 'dup' ? pickedItem(e.target) : pickedLabel(e.target);
  if (!picked) {
    addLocalLine('warn', settingsTool === 'dup' ? 'That is not a portal field — click the field itself, or press Esc'
      : 'No label the fill could use there — click a field of the form or its label, or press Esc');
    return;
  }
  endPick();
  var box = document.getElementById(settingInputId(id));
  if (box) box.value = picked;
  sendSetting('set', { field: settingArgs(id).field, key: settingArgs(id).key, value: picked }, id, picked);
}

// The form control a click chose: the control itself, one beside a label, or the only one in the
// cell around the click (a date picker's button).
function pickedControl(el) {
  if (!el || !el.closest) return null;
  var control = el.closest(CONTROL_SELECTOR);
  if (control) return control;
  var label = el.closest(LABEL_SELECTOR);
  if (label && norm(label.textContent) && norm(label.textContent).length <= PICK_LABEL_MAX) {
    control = controlNear(label);
    if (control) return control;
  }
  var cell = el.closest(CELL_SELECTOR);
  var inside = cell ? cell.querySelectorAll(CONTROL_SELECTOR) : [];
  return inside.length === 1 ? inside[0] : null;
}

// The label the fill finds the clicked control by (findField), as the page prints it: the nearest,
// shortest such text before the control. Empty when none leads the fill to that very control.
function pickedLabel(el) {
  var control = pickedControl(el);
  if (!control) return '';
  for (var scope = control.parentElement, up = 0; scope && up < 6; scope = scope.parentElement, up++) {
    var best = '';
    var candidates = scope.querySelectorAll(LABEL_SELECTOR);
    for (var i = 0; i < candidates.length; i++) {
      if (!printedBefore(candidates[i], control)) continue;
      var text = labelText(candidates[i].textContent);
      if (!text || text.length > PICK_LABEL_MAX || (best && text.length >= best.length)) continue;
      if (controlNear(candidates[i]) === control && findField(text) === control) best = text;
    }
    if (best) return best;
  }
  return '';
}

// A label stands before its field, apart from it (a cell that holds the field and its picker's button
// leads the fill there too, but is no label).
function printedBefore(candidate, control) {
  return !candidate.contains(control) && !!(candidate.compareDocumentPosition(control) & Node.DOCUMENT_POSITION_FOLLOWING);
}

// A label's text as printed, without what norm() drops either: asterisks, doubled spaces, a trailing ":".
function labelText(text) {
  return String(text || '').replace(/\*/g, ' ').replace(/\s+/g, ' ').trim().replace(/[\s.:]+$/, '');
}

// The portal item the Duplicate Reporting fill sets: the clicked control's id.
function pickedItem(el) {
  var control = pickedControl(el);
  return control && ITEM_ID.test(control.id) ? control.id : '';
}
