// A run's progress in the side panel, drawn from the host's run record, and the notice the page
// shows when the host asks at a run's end. The page's clock is Playwright's, moved by the tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, pageScript, bundledScript } from './harness.mjs';

const env = browserSuite();

const PORTAL_PAGE = '<!doctype html><title>EXP portal</title><body><p>Portal page</p></body>';
const XSS = '<img src=x onerror="window.__ran=1">';
const T0 = Date.UTC(2026, 10, 20, 9, 0, 0);
const MIN = 60000;

function snapshot(over = {}) {
  const rows = Array.from({ length: 10 }, (_, i) => ({ st: '', exp: '', msg: '', lc: 'LC-' + (i + 1), inv: '', pdf: '', sl: '' }));
  return {
    version: '1.4.0', view: 'portal', tool: 'issue', running: '', stopping: false,
    page: { portal: true, hasForm: true, hasDup: true, isLogin: false, session: '7001' },
    formUrl: true, dupUrl: true, credPrompt: '', accts: [], logs: [],
    issue: { src: 'November.xlsx', rows, idx: 0, done: 0, pdf: true },
    dup: null, dl: { rows: [], done: 0 }, run: null,
    ...over,
  };
}

function record(over = {}) {
  return { kind: 'issue', test: false, started: T0 - 90000, ended: 0, lastRow: 0, rows: 10, done: 0, failed: 0,
    unverified: 0, skipped: 0, end: '', ...over };
}

// A portal page whose clock stands at T0 until a test moves it, with the panel drawn from `first`.
async function openPanel(first, options = {}) {
  const { page, host } = await env.open(null, options);
  // Installed well before T0: the fake clock runs on until the pause, and a loaded machine can take
  // more than a second between the two calls (pausing at a time already past fails).
  await page.clock.install({ time: T0 - 60000 });
  await page.clock.pauseAt(T0);
  await page.goto(env.portal.page('/ords/f', PORTAL_PAGE));
  const call = await host.waitFor('call', (m) => m.name === 'state');
  await host.answer(call.id, true, first);
  await page.waitForSelector('#formiqa-panel #xp-body > *');
  return { page, host };
}

// What the progress block shows; null when there is none.
const progress = (page) => page.evaluate(() => {
  const run = document.querySelector('#xp-body .xp-run');
  if (!run) return null;
  const bar = run.querySelector('progress');
  return {
    state: run.querySelector('.xp-run-head b').textContent,
    rows: run.querySelector('.xp-run-head span').textContent,
    value: bar.value, max: bar.max,
    counts: run.querySelector('.xp-run-counts').textContent,
    clock: run.querySelector('.xp-run-clock').textContent,
    cls: run.className,
    ...(run.querySelector('.xp-run-why') ? { why: run.querySelector('.xp-run-why').textContent } : {}),
  };
});

test('a run moving on: the bar and counts from the record, the time since Start, the time left once two rows ended', async () => {
  const { page, host } = await openPanel(snapshot({ running: 'issue', run: record({ done: 1, lastRow: T0 - 30000 }) }));
  assert.deepEqual(await progress(page), {
    state: 'Working', rows: '1 of 10 rows', value: 1, max: 10,
    counts: '1 created · 9 left', clock: '1:30 since Start', cls: 'xp-run xp-live',
  }, 'one row ended: no estimate yet');
  assert.equal(await page.getByRole('progressbar', { name: 'Rows worked on in this run' }).count(), 1);

  // The clock moves every second without drawing the list (or anything but the clock line) again.
  await page.evaluate(() => {
    window.__changed = [];
    new MutationObserver((records) => { for (const r of records) window.__changed.push(r.target.id || r.target.nodeName); })
      .observe(document.querySelector('#xp-body'), { subtree: true, childList: true, attributes: true, characterData: true });
  });
  await page.clock.runFor(2000);
  assert.equal((await progress(page)).clock, '1:32 since Start');
  assert.deepEqual(await page.evaluate(() => window.__changed), ['xp-runclock', 'xp-runclock'], 'only the clock line, once a second');

  // Rows of every outcome; five of ten through, four worked on in 92 s: 23 s a row, five rows left.
  const now = T0 + 2000;
  await host.pushState(snapshot({ running: 'issue', run: record({ done: 2, failed: 1, unverified: 1, skipped: 1, lastRow: now }) }));
  assert.deepEqual(await progress(page), {
    state: 'Working', rows: '5 of 10 rows', value: 5, max: 10,
    counts: '2 created · 1 failed · 1 unverified · 1 skipped · 5 left', clock: '1:32 since Start · about 2 min left',
    cls: 'xp-run xp-live',
  });
  // The row in hand takes its time: the estimate goes down by at most one row's time.
  await page.clock.runFor(20000);
  assert.equal((await progress(page)).clock, '1:52 since Start · about 2 min left');
  await page.clock.runFor(60000);
  assert.equal((await progress(page)).clock, '2:52 since Start · about 2 min left', '5 × 23 s less one row: 92 s');

  await host.pushState(snapshot({ running: 'issue', stopping: true, run: record({ done: 9, lastRow: now + 80000 }) }));
  const last = await progress(page);
  assert.equal(last.state, 'Stopping…');
  assert.equal(last.clock, '2:52 since Start · less than a minute left');
});

test('the time left and the clock in words', async () => {
  const { page } = await openPanel(snapshot(), { script: bundledScript("import './start.js';\nimport { timeLeftText, clockText, durationWords } from './run_progress.js';\n" +
    'window.__words = { timeLeftText, clockText, durationWords };') });
  const cases = [
    ['timeLeftText', 0, 'less than a minute left'],
    ['timeLeftText', 59000, 'less than a minute left'],
    ['timeLeftText', 60000, 'about 1 min left'],
    ['timeLeftText', 12 * MIN + 20000, 'about 12 min left'],
    ['timeLeftText', 59 * MIN + 40000, 'about 1 h left'],
    ['timeLeftText', 95 * MIN, 'about 1 h 35 min left'],
    ['timeLeftText', 600 * MIN, 'about 10 h left'],
    ['clockText', 7000, '0:07'],
    ['clockText', 59 * MIN + 59000, '59:59'],
    ['clockText', 62 * MIN + 3000, '1:02:03'],
    ['durationWords', 61000, '1 min'],
    ['durationWords', 65 * MIN, '1 h 5 min'],
  ];
  for (const [fn, ms, text] of cases) assert.equal(await page.evaluate(([f, v]) => window.__words[f](v), [fn, ms]), text, `${fn}(${ms})`);
});

test('after the run: how it ended, where the bar stopped, how long it ran; the clock stands still', async () => {
  const ends = [
    { end: 'finished', over: { done: 9, failed: 1 }, state: 'Finished', counts: '9 created · 1 failed', value: 10 },
    { end: 'stopped', over: { done: 3 }, state: 'Stopped', counts: '3 created · 7 left', value: 3 },
    { end: 'sessionExpired', over: { done: 4, unverified: 1 }, state: 'Stopped — portal session expired',
      counts: '4 created · 1 unverified · 5 left', value: 5 },
    { end: 'failed', over: { done: 2 }, state: 'Stopped by an error — see the log', counts: '2 created · 8 left', value: 2 },
    { end: 'formChanged', over: { why: 'The EXP Issue form has no field labelled “Invoice No” — <b>' },
      state: 'Stopped before the first row — the portal form has changed', counts: '0 created · 10 left', value: 0,
      why: 'The EXP Issue form has no field labelled “Invoice No” — <b>' },
  ];
  const { page, host } = await openPanel(snapshot());
  assert.equal(await progress(page), null, 'no run yet');
  for (const e of ends) {
    await host.pushState(snapshot({ run: record({ ...e.over, end: e.end, lastRow: T0 - 1000, ended: T0 - 90000 + 58 * MIN }) }));
    await page.clock.runFor(3000);
    assert.deepEqual(await progress(page), {
      state: e.state, rows: `${e.value} of 10 rows`, value: e.value, max: 10,
      counts: e.counts, clock: 'Ran for 58:00', cls: `xp-run xp-ended xp-end-${e.end}`, ...(e.why ? { why: e.why } : {}),
    }, e.end);
  }
  // The Start button stands again above the end state.
  assert.ok(await page.$('#xp-body [data-a="autoAll"]:not([disabled])'));
});

test('no progress for a test fill, for another tool\'s run, nor before the run knows its rows', async () => {
  const { page, host } = await openPanel(snapshot({ running: 'issue', run: record({ test: true, rows: 1 }) }));
  assert.equal(await progress(page), null, 'a test fill');
  await host.pushState(snapshot({ running: 'issue', run: record({ rows: 0 }) }));
  assert.equal(await progress(page), null, 'rows not known yet');
  await host.pushState(snapshot({ dl: { rows: [{ ad: '1', serial: '2', year: '2026', inv: '', status: 'done', msg: 'a.pdf' }], done: 1 },
    run: record({ kind: 'dl', rows: 1, done: 1, end: 'finished', ended: T0 }) }));
  assert.equal(await progress(page), null, 'the download run on the EXP Issue tab');
  await page.click('#xp-tabs [data-t="dl"]');
  assert.equal((await progress(page)).counts, '1 saved');
});

test('the record\'s texts and numbers are shown as text and run nothing', async () => {
  const { page } = await openPanel(snapshot({
    run: record({ end: XSS, ended: T0, done: '<b>4</b>', failed: XSS, rows: '3"><img src=x onerror="window.__ran=1">' }),
  }));
  assert.equal(await progress(page), null, 'rows that are no number: nothing to show');
  const { page: second } = await openPanel(snapshot({ run: record({ end: XSS, ended: T0, done: '<b>4</b>', failed: XSS }) }));
  const shown = await progress(second);
  assert.equal(shown.state, XSS);
  assert.equal(shown.counts, '0 created · 10 left');
  assert.equal(await second.$$eval('#formiqa-panel img, #formiqa-panel .xp-run b b', (e) => e.length), 0);
  assert.equal(await second.evaluate(() => window.__ran), undefined);
});

// Every Notification the page makes, kept in the page as [title, body, tag].
const RECORD_NOTICES = `(() => {
  const Shown = window.Notification;
  window.__notices = [];
  window.Notification = class extends Shown {
    constructor(title, options = {}) { super(title, options); window.__notices.push([title, options.body, options.tag]); }
  };
})();`;

test('the notice of a run\'s end says how it ended, with the counts; without permission there is none', async () => {
  const cases = [
    [{ kind: 'issue', end: 'finished', done: 198, failed: 2, rows: 200, ended: T0 - 90000 + 58 * MIN },
      'EXP Issue finished: 198 created, 2 failed', '200 of 200 rows in 58 min.'],
    [{ kind: 'dl', end: 'stopped', done: 30, failed: 1, rows: 40, ended: T0 + 65 * MIN },
      'PDF download stopped: 30 saved, 1 failed, 9 left',
      '31 of 40 rows in 1 h 7 min. Press Start to go on from the row where it stopped.'],
    [{ kind: 'dup', end: 'sessionExpired', done: 12, rows: 20, ended: T0 + MIN },
      'Duplicate Reporting stopped, portal session expired: 12 saved, 8 left',
      '12 of 20 rows in 3 min. Log in on the portal, then press Start to go on.'],
    [{ kind: 'issue', end: 'failed', done: 5, unverified: 1, rows: 9, ended: T0 + 2 * MIN },
      'EXP Issue stopped by an error: 5 created, 1 unverified, 3 left',
      '6 of 9 rows in 4 min. The log in the side panel says why.'],
  ];
  const { page } = await openPanel(snapshot(), { script: RECORD_NOTICES + pageScript });
  await page.context().grantPermissions(['notifications'], { origin: 'http://' + env.portal.host });
  for (const [over, title, body] of cases) {
    await page.evaluate((run) => { window.__notices = []; window.__FORMIQA.notice(run); }, record(over));
    assert.deepEqual(await page.evaluate(() => window.__notices), [[title, body, 'formiqa-run-' + (T0 - 90000)]], over.end);
  }

  const { page: other } = await openPanel(snapshot(), { script: RECORD_NOTICES + pageScript });
  assert.equal(await other.evaluate(() => Notification.permission), 'default');
  await other.evaluate((run) => window.__FORMIQA.notice(run), record(cases[0][0]));
  assert.deepEqual(await other.evaluate(() => window.__notices), [], 'no permission: no notice and no question');
});
