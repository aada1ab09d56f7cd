// A run's progress in its tool's tab, and the desktop notice at its end, both from
// the host's run record (snapshot member `run`): rows worked on out of the rows
// the run works on, the counts, the time since Start and an estimate of the time
// left. The counts are drawn with the body; the clocks are written into their own
// element every second (tickRunClock), so the row list is never drawn again for them.

import { twoDigits } from './xlsx_workbook.js';
import { esc } from './panel_sections.js';
import { panelSnapshot } from './panel.js';

var RUN_TOOLS = {
  issue: { name: 'EXP Issue', done: 'created' },
  dl: { name: 'PDF download', done: 'saved' },
  merge: { name: 'PDF merge', done: 'merged' },
  dup: { name: 'Duplicate Reporting', done: 'saved' }
};
var RUN_ENDS = {
  finished: { state: 'Finished', notice: 'finished', hint: '' },
  stopped: { state: 'Stopped', notice: 'stopped', hint: 'Press Start to go on from the row where it stopped.' },
  sessionExpired: {
    state: 'Stopped — portal session expired', notice: 'stopped, portal session expired',
    hint: 'Log in on the portal, then press Start to go on.'
  },
  failed: { state: 'Stopped by an error — see the log', notice: 'stopped by an error', hint: 'The log in the side panel says why.' },
  formChanged: {
    state: 'Stopped before the first row — the portal form has changed', notice: 'stopped, the portal form has changed',
    hint: 'Change the field map (Settings), then press Start.'
  }
};
// Rows that must have ended before the time left is estimated from them.
var ROWS_BEFORE_ESTIMATE = 2;
var MINUTE = 60000;

function count(value) {
  var n = Number(value);
  return isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

// The record's counts as numbers, whatever the snapshot holds.
function runCounts(run) {
  var c = {
    rows: count(run.rows), done: count(run.done), failed: count(run.failed),
    unverified: count(run.unverified), skipped: count(run.skipped),
    started: count(run.started), ended: count(run.ended), lastRow: count(run.lastRow)
  };
  c.through = c.done + c.failed + c.unverified + c.skipped;
  c.worked = c.done + c.failed + c.unverified;
  c.left = Math.max(c.rows - c.through, 0);
  return c;
}

// The tool's run record when the tab shows it: a run of this tool that knows its rows, and no test fill.
function runOf(s, tab) {
  var run = s.run;
  return run && run.kind === tab && !run.test && count(run.rows) > 0 ? run : null;
}

// "198 created, 2 failed, 1 unverified, 3 skipped, 4 left": the counts that are not zero, the done count always.
function runCountWords(run, c, separator) {
  var tool = RUN_TOOLS[run.kind] || { done: 'done' };
  var words = [c.done + ' ' + tool.done];
  if (c.failed) words.push(c.failed + ' failed');
  if (c.unverified) words.push(c.unverified + ' unverified');
  if (c.skipped) words.push(c.skipped + ' skipped');
  if (c.left) words.push(c.left + ' left');
  return words.join(separator);
}

// The time left from this run's own rows: the mean time of a row from Start to the latest row,
// for each row left, less the time the row in hand has had (never more than one row's time).
// Nothing until enough rows have ended, and nothing once none is left or the run has ended.
function runTimeLeft(c, now) {
  if (c.ended || c.left === 0 || c.worked < ROWS_BEFORE_ESTIMATE || c.lastRow <= c.started) return null;
  var perRow = (c.lastRow - c.started) / c.worked;
  return Math.max(perRow * c.left - Math.min(Math.max(now - c.lastRow, 0), perRow), 0);
}

export function timeLeftText(ms) {
  if (ms < MINUTE) return 'less than a minute left';
  var minutes = Math.round(ms / MINUTE);
  if (minutes < 60) return 'about ' + minutes + ' min left';
  var hours = Math.floor(minutes / 60);
  var rest = minutes % 60;
  return 'about ' + hours + ' h' + (rest ? ' ' + rest + ' min' : '') + ' left';
}

// A duration as a clock: "4:07", "1:02:33".
export function clockText(ms) {
  var seconds = Math.floor(Math.max(ms, 0) / 1000);
  var h = Math.floor(seconds / 3600);
  var m = Math.floor(seconds / 60) % 60;
  var clock = twoDigits(seconds % 60);
  return h ? h + ':' + twoDigits(m) + ':' + clock : m + ':' + clock;
}

// A duration in words for the notice: "58 min", "1 h 5 min".
export function durationWords(ms) {
  var minutes = Math.max(Math.round(ms / MINUTE), 1);
  if (minutes < 60) return minutes + ' min';
  var rest = minutes % 60;
  return Math.floor(minutes / 60) + ' h' + (rest ? ' ' + rest + ' min' : '');
}

// The progress block of the tool's tab; the empty text when the tab has no run to show.
export function runProgress(s, tab) {
  var run = runOf(s, tab);
  if (!run) return '';
  var c = runCounts(run);
  var end = c.ended ? RUN_ENDS[run.end] || { state: esc(run.end) } : null;
  var state = end ? end.state : s.stopping ? 'Stopping…' : 'Working';
  var cls = end ? 'xp-ended xp-end-' + esc(run.end) : 'xp-live';
  return '<div class="xp-run ' + cls + '"><div class="xp-run-head"><b>' + state + '</b><span>' +
    c.through + ' of ' + c.rows + ' rows</span></div>' +
    '<progress id="xp-progress" max="' + c.rows + '" value="' + Math.min(c.through, c.rows) +
    '" aria-label="Rows worked on in this run"></progress>' +
    '<div class="xp-run-counts">' + runCountWords(run, c, ' · ') + '</div>' +
    (end && run.why ? '<div class="xp-run-why">' + esc(run.why) + '</div>' : '') +
    '<div class="xp-run-clock" id="xp-runclock"></div></div>';
}

// What the clock line says now: the time since Start (or the run's length once it has ended) and
// the estimate of the time left.
function runClockText(run, now) {
  var c = runCounts(run);
  if (c.ended) return 'Ran for ' + clockText(c.ended - c.started);
  var text = clockText(now - c.started) + ' since Start';
  var left = runTimeLeft(c, now);
  return left === null ? text : text + ' · ' + timeLeftText(left);
}

// Writes the clock line of the progress block shown now; the rest of the panel stays as it is.
export function tickRunClock() {
  var clock = document.getElementById('xp-runclock');
  var run = panelSnapshot && panelSnapshot.run;
  if (!clock || !run) return;
  var text = runClockText(run, Date.now());
  if (clock.textContent !== text) clock.textContent = text;
}

// The notice's title and body for an ended run.
function runNoticeText(run) {
  var c = runCounts(run);
  var tool = RUN_TOOLS[run.kind] || { name: 'Formiqa' };
  var end = RUN_ENDS[run.end] || RUN_ENDS.finished;
  var took = c.through + ' of ' + c.rows + ' rows in ' + durationWords(c.ended - c.started) + '.';
  return { title: tool.name + ' ' + end.notice + ': ' + runCountWords(run, c, ', '), body: end.hint ? took + ' ' + end.hint : took };
}

// The host asks for this once when a run that deserves it ends. The browser shows it only on the
// portal's origin, where the host has allowed it; anywhere else it is left out, never asked for.
export function showRunNotice(run) {
  if (!run || typeof window.Notification !== 'function' || window.Notification.permission !== 'granted') return;
  var text = runNoticeText(run);
  new window.Notification(text.title, { body: text.body, tag: 'formiqa-run-' + count(run.started) });
}
