// The side panel (#formiqa-panel) on portal pages: it draws the host's state
// snapshots and turns presses into host calls (panel_actions.js). It holds no
// work state of its own.

import { PANEL_ID } from './form_helpers.js';
import { twoDigits } from './xlsx_workbook.js';
import { PANEL_CSS, PANEL_WIDTH } from './panel_style.js';
import { credBanner, dlSection, dupSection, esc, issueSection, loginSection } from './panel_sections.js';
import { tickRunClock } from './run_progress.js';
import {
  byClerk, goHome, onPanelChange, onPanelClick, onPanelKey, onTabClick, refuseMadeUpClick
} from './panel_actions.js';
import { settingsSectionFor } from './panel_settings.js';

var TABS = [['issue', 'EXP Issue'], ['dl', 'Download'], ['dup', 'Duplicate']];
var TYPED_IDS = ['xp-dltext', 'xp-paste', 'xp-duppaste', 'xp-au', 'xp-ap', 'xp-al', 'xp-expno'];
var LOG_LEVELS = { error: 1, ok: 1, warn: 1 };
var LOCAL_LOG_SHOWN = 5;
var CLOCK_TICK_MS = 1000;

export var panelSnapshot = null;  // the last state snapshot
var currentTab = 'issue';
var tabFromHost = false;    // the host's tool has been adopted once
var minimised = false;
var lastBody = null;        // the body HTML last written (the list's rows apart)
var lastTop = null;         // the banner HTML last written
var lastRowKeys = [];       // the key of each row of the list as last drawn
var lastLogKeys = [];       // the host's log lines last drawn, as keys
var lastLocalCount = -1;    // how many local lines there were when last drawn
var localLog = [];          // {t, cls, msg}: the panel's own lines
export var expBox = null;  // {i, error}: the EXP Issue row whose EXP No the clerk is typing

// The EXP Issue row whose EXP No box is open ({i, error}), or null to close it.
export function setExpBox(box) {
  expBox = box;
}

// The next render writes the whole body again.
export function forgetBody() {
  lastBody = null;
}

export function buildPanel() {
  if (document.getElementById(PANEL_ID)) return;
  var style = document.createElement('style');
  style.textContent = PANEL_CSS;
  (document.head || document.documentElement).appendChild(style);
  var root = document.createElement('div');
  root.id = PANEL_ID;
  root.innerHTML = panelFrame();
  document.body.appendChild(root);
  minimised = readMinimised();
  root.querySelector('#xp-min').addEventListener('click', byClerk(toggleMinimised));
  root.querySelector('#xp-home').addEventListener('click', byClerk(goHome));
  root.querySelector('#xp-tabs').addEventListener('click', byClerk(onTabClick));
  root.addEventListener('click', refuseMadeUpClick, true);
  root.addEventListener('click', byClerk(onPanelClick));
  root.addEventListener('change', byClerk(onPanelChange));
  root.addEventListener('keydown', byClerk(onPanelKey));
  layoutPanel();
  setInterval(tickRunClock, CLOCK_TICK_MS);
}

function panelFrame() {
  var tabs = TABS.map(function (t) { return '<button type="button" data-t="' + t[0] + '">' + t[1] + '</button>'; }).join('');
  return '<div id="xp-head"><span class="xp-mark">EXP</span><span class="xp-title">Formiqa</span><span class="xp-space"></span>' +
    '<button type="button" id="xp-home" title="Home">⌂</button>' +
    '<button type="button" id="xp-min" title="Minimize panel">–</button></div>' +
    '<div id="xp-top"></div><div id="xp-tabs">' + tabs + '</div><div id="xp-body"></div><div id="xp-log"></div>' +
    '<div id="xp-foot"><span>Formiqa v<span id="xp-ver"></span></span><span>·</span><span>Made by Tavrel</span></div>';
}

function readMinimised() {
  try {
    return window.sessionStorage.getItem('formiqa_min') === '1';
  } catch (e) {
    return false;
  }
}

function toggleMinimised() {
  minimised = !minimised;
  try {
    window.sessionStorage.setItem('formiqa_min', minimised ? '1' : '0');
  } catch (e) {
    // Storage refused: the setting lasts for this page only.
  }
  layoutPanel();
}

function layoutPanel() {
  var root = document.getElementById(PANEL_ID);
  root.classList.toggle('xp-min', minimised);
  document.documentElement.style.marginRight = minimised ? '' : PANEL_WIDTH + 'px';
  root.querySelector('#xp-min').textContent = minimised ? 'Formiqa ▲' : '–';
}

function isTab(key) {
  return key === 'issue' || key === 'dl' || key === 'dup';
}

export function onPanelState(s) {
  panelSnapshot = s;
  if (!tabFromHost && isTab(s.tool)) {
    currentTab = s.tool;
    tabFromHost = true;
  }
  // A merge is the Download tab's run.
  var runTab = s.running === 'merge' ? 'dl' : s.running;
  if (isTab(runTab)) currentTab = runTab;
  renderPanel();
}

export function showTab(key) {
  currentTab = key;
  lastBody = null;
  renderPanel();
}

// ---------------------------------------------------------------- render

export function renderPanel() {
  var root = document.getElementById(PANEL_ID);
  if (!root || !panelSnapshot) return;
  var s = panelSnapshot;
  root.querySelector('#xp-ver').textContent = s.version || '';
  renderBanner(root.querySelector('#xp-top'), s);
  root.querySelectorAll('#xp-tabs [data-t]').forEach(function (b) {
    b.classList.toggle('on', b.getAttribute('data-t') === currentTab);
  });
  renderBody(root.querySelector('#xp-body'), s);
  renderLog();
}

function renderBanner(top, s) {
  var html = credBanner(s.credPrompt);
  if (html === lastTop) return;
  var field = top.querySelector('#xp-credlabel');
  var typed = field ? field.value : '';
  top.innerHTML = html;
  lastTop = html;
  var fresh = top.querySelector('#xp-credlabel');
  if (fresh) fresh.value = typed;
}

function tabSection(s, busy) {
  var settings = settingsSectionFor(currentTab, s);
  if (settings) return settings;
  if (currentTab === 'dl') return dlSection(s, busy);
  if (currentTab === 'dup') return dupSection(s, busy);
  return issueSection(s, busy);
}

function renderBody(body, s) {
  var busy = !!s.running;
  var section = tabSection(s, busy);
  var html = (s.page && s.page.isLogin ? loginSection(s.accts || []) : '') + section.html;
  var rewritten = html !== lastBody;
  if (rewritten) {
    rewriteBody(body, html);
    lastBody = html;
  }
  var rowsChanged = updateList(body.querySelector('#xp-list'), section.list);
  if (busy && (rewritten || rowsChanged)) showCurrentRow(body.querySelector('#xp-list'));
  tickRunClock();
}

// Writes the body, keeping what the clerk typed, the focus and open sections.
// When the same tab's list stays, it stays in the page (with its rows and scroll
// position) and only what stands around it is replaced: taking thousands of rows
// out and back costs far more than drawing the rest.
function rewriteBody(body, html) {
  var kept = keepTyped(body);
  var template = document.createElement('template');
  template.innerHTML = html;
  var oldList = body.querySelector('#xp-list');
  var newList = template.content.querySelector('#xp-list');
  if (newList && oldList && oldList.parentNode === body && newList.parentNode === template.content &&
      newList.getAttribute('data-tab') === oldList.getAttribute('data-tab')) {
    replaceAround(body, oldList, template.content, newList);
  } else {
    body.textContent = '';
    body.appendChild(template.content);
    lastRowKeys = [];
  }
  restoreTyped(body, kept);
}

// Replaces every child of body but keep by the nodes of fresh, whose own place
// holder for keep is dropped.
function replaceAround(body, keep, fresh, placeholder) {
  Array.prototype.slice.call(body.childNodes).forEach(function (node) {
    if (node !== keep) body.removeChild(node);
  });
  while (fresh.firstChild !== placeholder) body.insertBefore(fresh.firstChild, keep);
  fresh.removeChild(placeholder);
  body.appendChild(fresh);
}

function keepTyped(body) {
  var active = document.activeElement;
  var focused = active && active.id && body.contains(active) ? active : null;
  var kept = {
    focusId: focused ? focused.id : '',
    selection: focused && typeof focused.selectionStart === 'number' ? [focused.selectionStart, focused.selectionEnd] : null,
    values: {},
    open: []
  };
  TYPED_IDS.forEach(function (id) {
    var el = body.querySelector('#' + id);
    if (el) kept.values[id] = el.value;
  });
  // A setting being typed in is sent when the clerk leaves it; until then a redraw keeps the text.
  if (focused && focused.hasAttribute('data-set')) kept.values[focused.id] = focused.value;
  body.querySelectorAll('details').forEach(function (d, i) { if (d.open) kept.open.push(i); });
  return kept;
}

function restoreTyped(body, kept) {
  Object.keys(kept.values).forEach(function (id) {
    var el = body.querySelector('#' + id);
    if (el) el.value = kept.values[id];
  });
  var sections = body.querySelectorAll('details');
  kept.open.forEach(function (i) { if (sections[i]) sections[i].open = true; });
  var focused = kept.focusId ? body.querySelector('#' + kept.focusId) : null;
  if (!focused || focused === document.activeElement) return;
  focused.focus();
  if (kept.selection) {
    try {
      focused.setSelectionRange(kept.selection[0], kept.selection[1]);
    } catch (e) {
      // Not a text field.
    }
  }
}

// Draws again only the rows whose key changed; a different number of rows refills the list.
function updateList(el, list) {
  if (!el || !list) {
    lastRowKeys = [];
    return false;
  }
  var keys = [];
  for (var i = 0; i < list.count; i++) keys.push(list.key(i));
  if (el.children.length !== list.count || lastRowKeys.length !== list.count) {
    var html = '';
    for (var j = 0; j < list.count; j++) html += list.draw(j);
    el.innerHTML = html;
    lastRowKeys = keys;
    return true;
  }
  var changed = false;
  for (var k = 0; k < keys.length; k++) {
    if (keys[k] === lastRowKeys[k]) continue;
    el.children[k].outerHTML = list.draw(k);
    changed = true;
  }
  lastRowKeys = keys;
  return changed;
}

// Scrolls the list (only the list) so that its current row shows, by the nearest edge.
function showCurrentRow(list) {
  var row = list && list.querySelector('.cur');
  if (!row) return;
  var top = row.offsetTop;
  var bottom = top + row.offsetHeight;
  if (top < list.scrollTop) list.scrollTop = top;
  else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
}

// ---------------------------------------------------------------- log

export function addLocalLine(cls, msg) {
  localLog.push({ t: Date.now(), cls: cls, msg: msg });
  renderLog();
}

function logLine(t, level, msg) {
  var cls = LOG_LEVELS[level] ? level : 'info';
  return '<div class="' + cls + '">' + clockTime(t) + '  ' + esc(msg) + '</div>';
}

function clockTime(t) {
  var d = new Date(Number(t) || 0);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map(twoDigits).join(':');
}

// The log area holds the host's lines, then the panel's own last few. Host lines
// that stay are not drawn again: lines that fell off the front are removed and
// new ones appended.
function renderLog() {
  var log = document.querySelector('#' + PANEL_ID + ' #xp-log');
  if (!log) return;
  if (log.children.length !== 2) {
    log.innerHTML = '<div></div><div></div>';
    lastLogKeys = [];
    lastLocalCount = -1;
  }
  var atEnd = log.scrollHeight - log.scrollTop - log.clientHeight <= 20;
  var changed = updateHostLines(log.firstChild, (panelSnapshot && panelSnapshot.logs) || []);
  if (localLog.length !== lastLocalCount) {
    log.lastChild.innerHTML = localLog.slice(-LOCAL_LOG_SHOWN).map(function (e) { return logLine(e.t, e.cls, e.msg); }).join('');
    lastLocalCount = localLog.length;
    changed = true;
  }
  if (changed && atEnd) log.scrollTop = log.scrollHeight;
}

function updateHostLines(box, entries) {
  var keys = entries.map(function (e) { return e.t + '\u0001' + e.lvl + '\u0001' + e.msg; });
  var dropped = linesDropped(lastLogKeys, keys);
  var added = entries.slice(lastLogKeys.length - dropped);
  for (var i = 0; i < dropped; i++) box.removeChild(box.firstChild);
  if (added.length) box.insertAdjacentHTML('beforeend', added.map(function (e) { return logLine(e.t, e.lvl, e.msg); }).join(''));
  lastLogKeys = keys;
  return dropped > 0 || added.length > 0;
}

// How many of the old lines fell off the front, so that the rest of them begin
// the new lines (all of them when nothing is shared).
function linesDropped(old, keys) {
  for (var start = 0; start < old.length; start++) {
    var shared = old.length - start;
    if (shared > keys.length) continue;
    var same = true;
    for (var j = 0; j < shared && same; j++) same = old[start + j] === keys[j];
    if (same) return start;
  }
  return old.length;
}
