// What the side panel's presses and changes do: each becomes a host call, and a
// refused call shows its message as a red line in the panel's log.

import { PANEL_ID } from './form_helpers.js';
import { readFile } from './sheet_reader.js';
import { parseDelimited } from './sheet_delimited.js';
import { errorMessage } from './dispatcher.js';
import { askUser } from './dialogs.js';
import { addLocalLine, expBox, panelSnapshot, renderPanel, setExpBox, showTab } from './panel.js';
import { SETTINGS_ACTIONS, changeSetting } from './panel_settings.js';

var PANEL_ACTIONS = {
  credSave: function () {
    hostCall('credSave', { label: fieldValue('xp-credlabel') }, function () {
      addLocalLine('ok', 'Portal login saved on this PC');
    });
  },
  credNo: function () { hostCall('credDismiss'); },
  acctLogin: function (el) { hostCall('acctLogin', { i: rowNumber(el) }); },
  acctDel: function (el) {
    if (askUser('Remove this saved portal login?')) hostCall('acctDel', { i: rowNumber(el) });
  },
  acctAdd: addLogin,
  issuePage: function () { hostCall('openIssuePage'); },
  loadPaste: function () { loadPasted('xp-paste', 'loadRows', 'Pasted data'); },
  prev: function () { hostCall('issueGoto', { i: jobIndex('issue') - 1 }); },
  next: function () { hostCall('issueGoto', { i: jobIndex('issue') + 1 }); },
  autoAll: startIssue,
  release: releaseRow,
  createAgain: createRowAgain,
  recordExp: openExpBox,
  expSave: recordExpNumber,
  expCancel: function () { closeExpBox(); },
  issueTest: function () { hostCall('issueTest'); },
  checkForm: function () { hostCall('issueCheckForm'); },
  toDl: sendToDownload,
  resultsDir: function () { hostCall('issueResults'); },
  dupResultsDir: function () { hostCall('dupResults'); },
  clear: function () {
    if (askUser('Clear the loaded list and its status? (Result files stay on disk.)')) hostCall('issueClear');
  },
  dupPage: function () { hostCall('openDupPage'); },
  dupPaste: function () { loadPasted('xp-duppaste', 'dupLoad', 'Pasted DUP data'); },
  dupPrev: function () { hostCall('dupGoto', { i: jobIndex('dup') - 1 }); },
  dupNext: function () { hostCall('dupGoto', { i: jobIndex('dup') + 1 }); },
  dupAll: startDuplicate,
  dupRelease: releaseDupRow,
  dupApplied: appliedDupRow,
  dupTest: function () { hostCall('dupTest'); },
  dupCheckForm: function () { hostCall('dupCheckForm'); },
  dupClear: function () {
    if (askUser('Clear the loaded DUP list? (Result files stay on disk.)')) hostCall('dupClear');
  },
  dlSet: setDownloadList,
  dlStart: function () { hostCall('dlStart'); },
  dlMerge: function () { hostCall('dlMerge'); },
  pdfDir: function () { hostCall('openFolder', { which: 'pdf' }); },
  dlClear: function () { hostCall('dlClear'); },
  stop: function () { hostCall('stop'); }
};

// Only the clerk's own input acts for the clerk. The portal page's scripts can press the panel's
// buttons and fire its changes too (el.click(), dispatchEvent, a file list set by script), but the
// browser marks every event a script makes up as untrusted; a click, a key or a chosen file is trusted.
export function byClerk(handler) {
  return function (e) {
    if (e && e.isTrusted === true) handler(e);
  };
}

// A check box pressed by script (el.click()) still toggles, and the browser's own change event that
// follows is trusted: a made-up click is cancelled before it toggles anything.
export function refuseMadeUpClick(e) {
  if (!e.isTrusted) e.preventDefault();
}

// Calls the host; done(value) on success, a red log line on refusal.
export function hostCall(name, args, done) {
  return window.app(name, args || {}).then(function (value) {
    if (done) done(value);
  }, function (e) {
    addLocalLine('error', e && e.message ? e.message : String(e));
  });
}

export function onPanelClick(e) {
  var el = e.target && e.target.closest ? e.target.closest('[data-a]') : null;
  var root = document.getElementById(PANEL_ID);
  if (!el || !root || !root.contains(el) || el.disabled) return;
  var action = el.getAttribute('data-a');
  var actions = Object.prototype.hasOwnProperty.call(SETTINGS_ACTIONS, action) ? SETTINGS_ACTIONS : PANEL_ACTIONS;
  if (Object.prototype.hasOwnProperty.call(actions, action)) actions[action](el);
}

export function onPanelChange(e) {
  var el = e.target;
  if (el.id === 'xp-pdf') hostCall('issueOpt', { pdf: el.checked });
  else if (el.id === 'xp-file') loadChosenFile(el, 'loadRows');
  else if (el.id === 'xp-dupfile') loadChosenFile(el, 'dupLoad');
  else if (el.hasAttribute('data-set')) changeSetting(el);
}

// Enter in the EXP No box records the number, as its button does.
export function onPanelKey(e) {
  if (e.key === 'Enter' && e.target && e.target.id === 'xp-expno') PANEL_ACTIONS.expSave();
}

export function onTabClick(e) {
  var el = e.target && e.target.closest ? e.target.closest('[data-t]') : null;
  if (!el) return;
  var key = el.getAttribute('data-t');
  hostCall('setTool', { tool: key });
  showTab(key);
}

export function goHome() {
  if (!(panelSnapshot && panelSnapshot.running)) {
    hostCall('home');
    return;
  }
  if (!askUser('A job is running. Going Home will stop it. Continue?')) return;
  hostCall('stop').then(function () { hostCall('home'); });
}

function fieldValue(id) {
  var el = document.querySelector('#' + PANEL_ID + ' #' + id);
  return el ? el.value : '';
}

function setField(id, value) {
  var el = document.querySelector('#' + PANEL_ID + ' #' + id);
  if (el) el.value = value;
}

function rowNumber(el) {
  return Number(el.getAttribute('data-i'));
}

// The loaded job's current row index (0 without a job).
function jobIndex(key) {
  var job = panelSnapshot && panelSnapshot[key];
  return job ? job.idx : 0;
}

function addLogin() {
  var login = { user: fieldValue('xp-au'), pass: fieldValue('xp-ap'), label: fieldValue('xp-al') };
  hostCall('acctAdd', login, function () {
    ['xp-au', 'xp-ap', 'xp-al'].forEach(function (id) { setField(id, ''); });
    addLocalLine('ok', 'Portal login saved on this PC');
  });
}

function loadPasted(id, command, src) {
  var text = fieldValue(id);
  if (!text.trim()) {
    addLocalLine('error', 'Paste the data first');
    return;
  }
  var rows;
  try {
    rows = parseDelimited(text);
  } catch (e) {
    addLocalLine('error', errorMessage(e));   // pasted text past the reader's caps
    return;
  }
  hostCall(command, { rows: rows, src: src, pasted: true });
}

function loadChosenFile(input, command) {
  var file = input.files && input.files[0];
  if (!file) return;
  input.value = '';   // so that choosing the same file again loads it again
  readFile(file).then(function (rows) {
    hostCall(command, { rows: rows, src: file.name });
  }, function (e) {
    addLocalLine('error', e && e.message ? e.message : String(e));
  });
}

function startIssue() {
  var job = panelSnapshot && panelSnapshot.issue;
  if (!job) return;
  var question = 'Create EXP for ' + (job.rows.length - job.idx) + ' row(s) starting from row ' + (job.idx + 1) + '?';
  var ahead = job.rows.slice(job.idx);
  var count = function (st) { return ahead.filter(function (r) { return r.st === st; }).length; };
  var created = count('done');
  if (created) question += '\n\n' + created + ' row(s) already have their EXP and will be skipped.';
  if (count('unverified')) {
    question += '\n\n' + count('unverified') + ' unverified row(s) will be skipped: Create was pressed for them and ' +
      'the outcome was not seen. Check them on the portal.';
  }
  if (count('held')) {
    question += '\n\n' + count('held') + ' row(s) repeat the contract and invoice of an earlier row and will be ' +
      'skipped.';
  }
  if (askUser(question)) hostCall('issueStart', { count: 0 });
}

// An unverified row runs again only once the clerk has found no EXP for it on the portal; a row
// that repeats an earlier one only when it is a shipment of its own.
function releaseRow(el) {
  var i = rowNumber(el);
  var job = panelSnapshot && panelSnapshot.issue;
  var row = job && job.rows[i];
  if (!row) return;
  var named = 'Row ' + (i + 1) + ' (contract ' + (row.lc || 'not given');
  var question = row.st === 'held'
    ? named + ', invoice ' + (row.inv || 'not given') + ') repeats an earlier row: ' + row.msg +
      '\n\nCreate an EXP for it too?'
    : named + '): Create was pressed, but its outcome was not seen.\n\nRun it again only if the portal shows no EXP ' +
      'for this contract. Mark it as not created?';
  if (askUser(question)) hostCall('issueRelease', { i: i });
}

// A second EXP for a row that has one: the first one stays on the portal.
function createRowAgain(el) {
  var i = rowNumber(el);
  var job = panelSnapshot && panelSnapshot.issue;
  var row = job && job.rows[i];
  if (!row) return;
  var question = 'Row ' + (i + 1) + ' (contract ' + (row.lc || 'not given') + ') already has EXP No ' + row.exp +
    ' on the portal.\n\nCreate ANOTHER EXP for it? The EXP No ' + row.exp + ' stays on the portal; a second EXP ' +
    'for one shipment must be cancelled at the bank.';
  if (askUser(question)) hostCall('issueCreateAgain', { i: i });
}

// The clerk found on the portal the EXP an unverified row's Create made: its number is typed in a
// box of its own, and the host's refusal of a number shows beside the box.
function openExpBox(el) {
  setExpBox({ i: rowNumber(el), error: '' });
  renderPanel();
  setField('xp-expno', '');
  var box = document.querySelector('#' + PANEL_ID + ' #xp-expno');
  if (box) box.focus();
}

function closeExpBox() {
  setExpBox(null);
  renderPanel();
}

// The host checks the number first; the clerk is asked about it as it will be recorded.
function recordExpNumber() {
  var job = panelSnapshot && panelSnapshot.issue;
  var row = expBox && job && job.rows[expBox.i];
  if (!row) return;
  var i = expBox.i;
  var typed = fieldValue('xp-expno');
  window.app('issueRecordExp', { i: i, exp: typed, check: true }).then(function (checked) {
    var question = 'Row ' + (i + 1) + ' (contract ' + (row.lc || 'not given') + '): record EXP No ' + checked.exp +
      ' as the EXP its Create made?\n\nDo so only when the portal shows this EXP for the row. The row becomes done ' +
      'and is never created again.';
    if (!askUser(question)) return;
    return window.app('issueRecordExp', { i: i, exp: typed }).then(function (r) {
      addLocalLine('ok', 'Row ' + (i + 1) + ': EXP No ' + r.exp + ' recorded');
      if (expBox && expBox.i === i) closeExpBox();
    });
  }).then(null, function (e) {
    if (!expBox || expBox.i !== i) return;
    expBox.error = e && e.message ? e.message : String(e);
    renderPanel();
  });
}

function startDuplicate() {
  var job = panelSnapshot && panelSnapshot.dup;
  if (!job) return;
  var ahead = job.rows.slice(job.idx);
  var left = ahead.filter(function (r) {
    return r.st !== 'done' && r.st !== 'skip' && r.st !== 'unverified' && r.st !== 'held';
  }).length;
  var question = 'Submit Duplicate Reporting for ' + left + ' EXP?';
  var unverified = ahead.filter(function (r) { return r.st === 'unverified'; }).length;
  if (unverified) {
    question += '\n\n' + unverified + ' unverified row(s) will be skipped: Apply Changes was pressed for them and the ' +
      'outcome was not seen. Check them on the portal.';
  }
  var held = ahead.filter(function (r) { return r.st === 'held'; }).length;
  if (held) question += '\n\n' + held + ' row(s) repeat the EXP of an earlier row and will be skipped.';
  if (askUser(question)) hostCall('dupStart', { count: 0 });
}

// An unverified row is applied again only once the clerk has found on the portal that it was not.
function releaseDupRow(el) {
  var i = rowNumber(el);
  var job = panelSnapshot && panelSnapshot.dup;
  var row = job && job.rows[i];
  if (!row) return;
  var question = row.st === 'held'
    ? 'Row ' + (i + 1) + ' (EXP ' + row.key + ') repeats an earlier row: ' + row.msg + '\n\nApply it too?'
    : 'Row ' + (i + 1) + ' (EXP ' + row.key + '): Apply Changes was pressed, but its outcome was not ' +
      'seen.\n\nRun it again only if the portal shows this report was not applied. Mark it as not applied?';
  if (askUser(question)) hostCall('dupRelease', { i: i });
}

// The clerk found on the portal that an unverified row's report was applied.
function appliedDupRow(el) {
  var i = rowNumber(el);
  var job = panelSnapshot && panelSnapshot.dup;
  var row = job && job.rows[i];
  if (!row) return;
  var question = 'Row ' + (i + 1) + ' (EXP ' + row.key + '): Apply Changes was pressed, but its outcome was not ' +
    'seen.\n\nMark it as applied only if the portal shows this report applied. Mark it as applied?';
  if (askUser(question)) hostCall('dupApplied', { i: i });
}

function sendToDownload() {
  hostCall('issueToDl', {}, function (r) {
    hostCall('setTool', { tool: 'dl' });
    showTab('dl');
    addLocalLine('ok', r.added + ' EXP added to the download list' + (r.skip ? ' (' + r.skip + ' could not be read)' : ''));
  });
}

function setDownloadList() {
  hostCall('dlSet', { text: fieldValue('xp-dltext') }, function (r) {
    setField('xp-dltext', '');
    var bad = r.bad && r.bad.length ? ' · skipped lines: ' + r.bad.join(', ') : '';
    addLocalLine('ok', r.n + ' EXP in the list' + bad);
  });
}
