// The side panel's HTML, drawn from a state snapshot. Every text taken from the
// snapshot goes through esc(). A section gives {html, list}: the body HTML with
// an empty #xp-list where the row list goes, and the list (see rowList).

import { runProgress } from './run_progress.js';
import { expBox } from './panel.js';
import { settingsButton } from './panel_settings.js';

var SAMPLE_COMPANY = 'Meghna Knit Composite Ltd';

export function esc(value) {
  if (value === undefined || value === null) return '';
  return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

export function button(label, action, kind, disabled, extra) {
  return '<button type="button" class="xp-btn' + (kind ? ' xp-' + kind : '') + '" data-a="' + action + '"' +
    (extra || '') + (disabled ? ' disabled' : '') + '>' + label + '</button>';
}

export function heading(text) {
  return '<div class="xp-h">' + text + '</div>';
}

function listBox(tab) {
  return '<div id="xp-list" data-tab="' + tab + '"></div>';
}

// A row list: its length, a cheap key of what row i shows (so unchanged rows are
// not drawn again) and the HTML of row i. mark(r, i) is falsy for an ordinary row,
// and differs for each way the current row is shown.
function rowList(rows, fields, mark, draw) {
  return {
    count: rows.length,
    key: function (i) {
      var r = rows[i];
      var key = String(mark(r, i) || ' ');
      for (var f = 0; f < fields.length; f++) key += '\u0001' + r[fields[f]];
      return key;
    },
    draw: function (i) { return draw(rows[i], i); }
  };
}

function listRow(number, labelHTML, status, current, tooltip) {
  return '<div class="xp-r ' + esc(status) + (current ? ' cur' : '') + '" title="' + esc(tooltip) + '">' +
    '<span class="xp-n">' + number + '</span>' + labelHTML + '</div>';
}

export function credBanner(user) {
  if (!user) return '';
  return '<div class="xp-hint"><b>Save portal login?</b><br>User <b>' + esc(user) +
    '</b> will be saved on this PC only (encrypted).' +
    '<input type="text" id="xp-credlabel" placeholder="Name (optional), e.g. ' + SAMPLE_COMPANY + '">' +
    '<div class="xp-pair">' + button('Save', 'credSave', 'primary') + button('Not now', 'credNo') + '</div></div>';
}

export function loginSection(accts) {
  var html = heading('Portal sign-in');
  accts.forEach(function (a) {
    html += '<div class="xp-acct"><div class="xp-who"><b>' + esc(a.label) + '</b><small>' + esc(a.user) + '</small></div>' +
      button('Fill', 'acctLogin', 'primary', false,
        ' data-i="' + esc(a.i) + '" title="Fills user name and password. You click Login on the portal."') +
      button('×', 'acctDel', '', false, ' data-i="' + esc(a.i) + '" title="Remove"') + '</div>';
  });
  html += accts.length === 0
    ? '<div class="xp-hint">No saved portal logins. Sign in on the page once — Formiqa will offer to save it, or add one here.</div>'
    : '<div class="xp-hint">“Fill” only types the saved user name and password — click <b>Login</b> on the portal yourself.</div>';
  return html + '<details><summary>Add a portal login</summary>' +
    '<input type="text" id="xp-au" placeholder="Portal user name" autocomplete="off">' +
    '<input type="password" id="xp-ap" placeholder="Password" autocomplete="new-password">' +
    '<input type="text" id="xp-al" placeholder="Name (optional)">' +
    button('Save login', 'acctAdd') + '</details>';
}

function fileChooser(id, label, busy) {
  return '<label class="xp-file' + (busy ? ' xp-off' : '') + '"><input type="file" id="' + id +
    '" accept=".xlsx,.csv,.txt,.tsv"' + (busy ? ' disabled' : '') + '>' + (busy ? 'Job running…' : '<b>' + label + '</b>') +
    '</label>';
}

function pasteSection(id, action, open, busy) {
  return '<details' + (open ? ' open' : '') + '><summary>or paste from Excel</summary>' +
    '<textarea id="' + id + '" placeholder="Copy rows with the header row and paste here"></textarea>' +
    button('Load pasted data', action, '', busy) + '</details>';
}

function rowNavigator(prev, next, k, n, busy) {
  return '<div class="xp-nav">' + button('← Prev', prev, '', busy) + '<span>Row ' + k + ' of ' + n + '</span>' +
    button('Next →', next, '', busy) + '</div>';
}

function stopButton(s) {
  return button('■ Stop' + (s.stopping ? ' (stopping…)' : ''), 'stop', 'stop');
}

function currentRow(job) {
  return Math.min(job.idx + 1, job.rows.length);
}

export function issueSection(s, busy) {
  var job = s.issue;
  var page = s.page || {};
  var html = '';
  if (!page.hasForm && !s.formUrl && !busy) {
    html += '<div class="xp-hint">Open <b>Transaction → EXP Issue</b> on the portal once.' +
      (page.session ? button('Open EXP Issue page', 'issuePage') : '') + '</div>';
  }
  html += settingsButton('issue');
  html += button('Check the form', 'checkForm', '', busy, ' title="Looks on the EXP Issue form for every field of the field map and the Create button"');
  html += fileChooser('xp-file', 'Choose Excel / CSV file', busy);
  html += pasteSection('xp-paste', 'loadPaste', !job, busy);
  if (!job) return { html: html + '<div class="xp-info xp-muted">No data loaded.</div>', list: null };
  var n = job.rows.length;
  var k = currentRow(job);
  html += '<div class="xp-info"><b>' + esc(job.src) + '</b> — ' + n + ' rows · ' + job.done + ' EXP created</div>';
  html += runProgress(s, 'issue');
  html += rowNavigator('prev', 'next', k, n, busy);
  if (s.running === 'issue') html += stopButton(s);
  else html += button('▶ Start from row ' + k, 'autoAll', 'primary', busy) +
    button('Test fill row ' + k + ' (no Create)', 'issueTest', 'test', busy);
  html += '<label class="xp-check"><input type="checkbox" id="xp-pdf"' + (job.pdf ? ' checked' : '') +
    '> Download the PDF after each Create</label>';
  html += expNumberBox(job, busy);
  html += listBox('issue');
  html += heading('Results') + '<div class="xp-pair">' + button('Send to Download', 'toDl', '', busy) +
    button('Results folder', 'resultsDir') + '</div>' + button('Clear list', 'clear', '', busy);
  var working = s.running === 'issue';
  // A row is drawn again when its mark changes: a run's start and end show or hide the row buttons.
  var mark = function (r, i) { return (busy ? 'busy ' : '') + (i === job.idx ? (working ? 'run' : '>') : ''); };
  var draw = function (r, i) { return issueRow(r, i, job.idx, working && i === job.idx, busy); };
  return { html: html, list: rowList(job.rows, ['st', 'exp', 'msg', 'lc', 'inv', 'pdf'], mark, draw) };
}

// The box for the EXP No of an unverified row whose EXP the clerk found on the portal, with the
// host's refusal of the last number beside it.
function expNumberBox(job, busy) {
  var row = expBox && job.rows[expBox.i];
  if (busy || !row || row.st !== 'unverified') return '';
  return '<div class="xp-hint" id="xp-expbox"><b>Row ' + (expBox.i + 1) + '</b> (contract ' + esc(row.lc || 'not given') +
    '): its EXP No as the portal shows it' +
    '<input type="text" id="xp-expno" placeholder="0101-000002-2025" autocomplete="off">' +
    (expBox.error ? '<div class="xp-experr">' + esc(expBox.error) + '</div>' : '') +
    '<div class="xp-pair">' + button('Record EXP No', 'expSave', 'primary') + button('Cancel', 'expCancel') + '</div></div>';
}

// The row the run works on is unverified from just before Create until its outcome is read.
// Rows the ledger knows offer their release while no run works on them.
function issueRow(r, i, idx, inRun, busy) {
  var label;
  var rowButton = function (text, action, title) {
    return busy ? '' : button(text, action, 'row', false, ' data-i="' + i + '" title="' + title + '"');
  };
  if (r.st === 'done') {
    label = '<span class="xp-lb xp-mono">' + esc(r.exp || 'Done') + '</span>' +
      rowButton('Create again', 'createAgain', 'Only for a second EXP for this shipment');
  } else if (r.st === 'running' || (inRun && r.st === 'unverified')) label = '<span class="xp-lb">Running…</span>';
  else if (r.st === 'failed') label = '<span class="xp-lb">' + esc(r.msg) + '</span>';
  else if (r.st === 'unverified') {
    label = '<span class="xp-lb">' + esc(r.msg) + '</span>' +
      rowButton('Created — record EXP No', 'recordExp', 'When the portal shows the EXP this row\'s Create made') +
      rowButton('Not created — run again', 'release', 'Only when the portal shows no EXP for this row');
  } else if (r.st === 'held') {
    label = '<span class="xp-lb">' + esc(r.msg) + '</span>' +
      rowButton('Create this row too', 'release', 'Only when this row is a shipment of its own');
  } else label = '<span class="xp-lb">' + esc(r.msg || r.lc || '') + '</span>';
  var tip = (r.lc || '') + ' · ' + (r.inv || '') + (r.msg ? ' · ' + r.msg : '') + (r.pdf ? ' · PDF: ' + r.pdf : '');
  return listRow(i + 1, label, r.st, i === idx, tip);
}

export function dupSection(s, busy) {
  var job = s.dup;
  var page = s.page || {};
  var html = '';
  if (!page.hasDup && !s.dupUrl && !busy) {
    html += '<div class="xp-hint">Open <b>Export → Duplicate Reporting</b> on the portal once.' +
      (page.session ? button('Open Duplicate Reporting', 'dupPage') : '') + '</div>';
  }
  html += settingsButton('dup');
  html += button('Check the form', 'dupCheckForm', '', busy, ' title="Looks on the Duplicate Reporting page for the search form, the items of the field map and Apply Changes"');
  html += fileChooser('xp-dupfile', 'Choose DUP Excel file', busy);
  html += pasteSection('xp-duppaste', 'dupPaste', !job, busy);
  if (!job) {
    return { html: html + '<div class="xp-info xp-muted">No data loaded. Keep ADSCODE, EXP Serial, EXP Year (or EXP_NO) and ' +
      'the columns to fill. If Remarks has APPLY, only those rows run.</div>', list: null };
  }
  var n = job.rows.length;
  var k = currentRow(job);
  html += '<div class="xp-info"><b>' + esc(job.src) + '</b> — ' + n + ' EXP · ' + job.done + ' saved</div>';
  html += runProgress(s, 'dup');
  html += rowNavigator('dupPrev', 'dupNext', k, n, busy);
  if (s.running === 'dup') html += stopButton(s);
  else html += button('▶ Start from row ' + k, 'dupAll', 'primary', busy) +
    button('Test fill row ' + k + ' (no Apply)', 'dupTest', 'test', busy);
  html += listBox('dup');
  html += heading('Results') + button('Results folder', 'dupResultsDir') + button('Clear list', 'dupClear', '', busy);
  var working = s.running === 'dup';
  var mark = function (r, i) { return i === job.idx ? (working ? 'run' : '>') : ''; };
  var draw = function (r, i) { return dupRow(r, i, job.idx, working && i === job.idx); };
  return { html: html, list: rowList(job.rows, ['key', 'st', 'msg'], mark, draw) };
}

// The row the run works on is unverified from just before Apply Changes until its answer is read.
function dupRow(r, i, idx, inRun) {
  var label;
  var release = '';
  if (r.st === 'done') label = 'Saved' + (r.msg ? ' ' + r.msg : '');
  else if (r.st === 'failed') label = r.msg;
  else if (r.st === 'running' || (inRun && r.st === 'unverified')) label = 'Running…';
  else if (r.st === 'skip') label = 'Skipped (' + (r.msg || '') + ')';
  else if (r.st === 'unverified') {
    label = r.msg;
    release = button('Applied', 'dupApplied', 'row', false,
      ' data-i="' + i + '" title="When the portal shows this report applied"') +
      button('Not applied — run again', 'dupRelease', 'row', false,
      ' data-i="' + i + '" title="Only when the portal shows this report was not applied"');
  } else if (r.st === 'held') {
    label = r.msg;
    release = button('Apply this row too', 'dupRelease', 'row', false,
      ' data-i="' + i + '" title="Only when this row\'s report must be applied as well"');
  } else label = r.msg || 'Pending';
  var html = '<span class="xp-k">' + esc(r.key) + '</span><span class="xp-lb">' + esc(label) + '</span>' + release;
  return listRow(i + 1, html, r.st, i === idx, (r.key || '') + (r.msg ? ' · ' + r.msg : ''));
}

export function dlSection(s, busy) {
  var list = s.dl || { rows: [], done: 0 };
  var html = '<div class="xp-hint">Paste from Excel: <b>AD Code</b> | <b>EXP Serial</b> | <b>EXP Year</b> | ' +
    '<b>Invoice No</b>. Invoice No is optional; an 18-digit EXP number also works.</div>';
  html += '<textarea id="xp-dltext" placeholder="2859&#9;138585&#9;2026&#9;KTR20263048"></textarea>';
  html += '<div class="xp-pair">' + button('Set list', 'dlSet', '', busy) + button('Add from EXP Issue', 'toDl', '', busy) + '</div>';
  html += '<div class="xp-info">' + list.rows.length + ' EXP · ' + list.done +
    ' downloaded · file name: EXP_serial_year_InvoiceNo.pdf</div>';
  html += runProgress(s, 'dl') + runProgress(s, 'merge');
  if (s.running === 'dl' || s.running === 'merge') html += stopButton(s);
  else html += button('▶ Start download', 'dlStart', 'primary', busy || list.rows.length === 0);
  var rows = null;
  if (list.rows.length > 0) {
    html += listBox('dl');
    var isRunning = function (r) { return r.status === 'running'; };
    rows = rowList(list.rows, ['ad', 'serial', 'year', 'inv', 'status', 'msg'], isRunning, dlRow);
  }
  html += heading('Files') + button('Merge into one PDF', 'dlMerge', '', busy || list.done === 0) +
    '<div class="xp-pair">' + button('PDF folder', 'pdfDir') + button('Clear list', 'dlClear', '', busy) + '</div>';
  return { html: html, list: rows };
}

function dlRow(r, i) {
  var label = r.status === 'done' || r.status === 'failed' ? r.msg : r.status === 'running' ? 'Downloading…' : 'Pending';
  var exp = r.ad + ' · ' + r.serial + '/' + r.year + (r.inv ? ' · ' + r.inv : '');
  var html = '<span class="xp-k">' + esc(exp) + '</span><span class="xp-lb">' + esc(label) + '</span>';
  return listRow(i + 1, html, r.status, r.status === 'running', label);
}
