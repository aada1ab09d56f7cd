// node bench/panel_render.mjs [BUILD_DIR] [PUSHES]
// The side panel's render time in headless Chromium: the built page script on a small portal-like
// page served on 127.0.0.1, drawing state snapshots of a 5,000-row EXP Issue run. Prints one JSON
// line; run(buildDir) answers { rows, notes, raw } for bench/run.mjs.
//
// Each snapshot reaches the page as JSON text. In the page: t0, JSON.parse, t1, __appRecv (the
// panel renders), then document layout is forced by reading the list's scrollHeight and the root's
// offsetHeight, t2; then the page waits for the next frame (requestAnimationFrame, whose callback
// notes t3) and a zero timeout after it, t4, by which time that frame's style, layout and paint
// are done. Reported per push:
//   render = (t2 − t1) + (t4 − t3): the panel's script, the forced style and layout, and the work
//            of the frame that shows it; the idle wait for the frame's tick (t3 − t2) is left out;
//   sync   = t2 − t1 alone; parse = t1 − t0 (the host's script text is parsed much the same way).
// Kinds of push, all with `running` "issue":
//   first  the first snapshot on a fresh page: the whole body and all 5,000 rows are written
//          (one per page load, FIRST_LOADS loads);
//   row    the run moves on by one row: the running row becomes done with its EXP number (or
//          failed, one in 40), the next one runs, idx and done advance, the run record counts the
//          row (the progress block is drawn again), a log line is added;
//   log    only a log line is added.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const ROWS = 5000;
const LOG_LINES = 300;       // the host's snapshot carries at most 150: this is the heavier case
const START_ROW = 2400;      // the run is halfway when the first snapshot arrives
const FIRST_LOADS = 5;
const LOG_PUSHES = 50;
const WARM_UP = 10;          // row pushes run before the timed ones (JIT, caches)
const TARGET_MS = 50;

const PORTAL_PAGE = '<!doctype html><html><head><title>EXP Issue</title><style>' +
  'body{margin:0;font:13px Arial,sans-serif}header{background:#2d4f73;color:#fff;padding:12px 16px}' +
  'form{padding:12px 16px;display:grid;grid-template-columns:160px 260px;gap:6px 10px}' +
  'label{text-align:right}input,select{font:inherit}</style></head><body>' +
  '<header>Bangladesh Bank · Online EXP · Transaction › EXP Issue</header><form id="wwvFlowForm">' +
  ['Master LC/Contract No', 'Buyer', 'EXP Importer Desc', 'Commodity Code', 'Invoice No', 'Invoice Date',
    'Invoice Amount', 'Carrier', 'Destination Port', 'Transport Doc No'].map((l, i) =>
    `<label for="P419_F${i}">${l}</label><input id="P419_F${i}" name="p_t${i}" size="30">`).join('') +
  '<label for="P419_INCO">Incoterm</label><select id="P419_INCO"><option>FOB</option><option>CFR</option></select>' +
  '<span></span><button type="button">Create</button></form></body></html>';

// ---------------------------------------------------------------- the run's snapshots

const expNo = (i) => `2859${String(138000 + i).padStart(10, '0')}2026`;
const failsAt = (i) => i % 40 === 17;
const failText = 'Not created. Check: Invoice Date (must not be later than the transport document date)';

function sheetRow(i) {
  return { st: '', exp: '', msg: '', lc: `LC/2026/${100000 + i}`, inv: `KTR2026${3000 + i}`, pdf: '', sl: String(i + 1) };
}

// Row i once the run has been through it.
function finish(row, i) {
  if (failsAt(i)) Object.assign(row, { st: 'failed', msg: failText });
  else Object.assign(row, { st: 'done', exp: expNo(i), msg: '', pdf: `EXP_${138000 + i}_2026_${row.inv}.pdf` });
}

// The run's state as the host keeps it; each method moves it on and answers the snapshot's text.
class Run {
  constructor() {
    this.rows = Array.from({ length: ROWS }, (_, i) => sheetRow(i));
    for (let i = 0; i < START_ROW; i++) finish(this.rows[i], i);
    this.idx = START_ROW;
    this.rows[this.idx].st = 'running';
    this.done = this.rows.filter((r) => r.st === 'done').length;
    this.clock = Date.UTC(2026, 10, 20, 4, 0, 0);
    // This run started at START_ROW an hour ago and works on the rest of the rows.
    this.run = { kind: 'issue', test: false, started: Date.now() - 3600000, ended: 0, lastRow: 0, rows: ROWS - START_ROW,
      done: 0, failed: 0, unverified: 0, skipped: 0, end: '' };
    this.logs = [];
    for (let i = START_ROW - LOG_LINES; i < START_ROW; i++) {
      this.log('info', this.starting(i));
      this.log(failsAt(i) ? 'error' : 'ok', this.outcome(i));
    }
    this.log('info', this.starting(this.idx));
  }

  starting(i) {
    return `Row ${i + 1} (${this.rows[i].lc})…`;
  }

  outcome(i) {
    return failsAt(i) ? `✖ Row ${i + 1}: ${failText} — moving to the next row` : `✔ Row ${i + 1} → EXP No ${expNo(i)}`;
  }

  log(lvl, msg) {
    this.clock += 1700;
    this.logs.push({ t: this.clock, lvl, msg });
    if (this.logs.length > LOG_LINES) this.logs.shift();
  }

  nextRow() {
    const i = this.idx;
    finish(this.rows[i], i);
    if (this.rows[i].st === 'done') this.done++;
    this.run[this.rows[i].st === 'done' ? 'done' : 'failed']++;
    this.run.lastRow = Date.now();
    this.log(failsAt(i) ? 'error' : 'ok', this.outcome(i));
    this.idx = i + 1;
    this.rows[this.idx].st = 'running';
    this.log('info', this.starting(this.idx));
    return this.text();
  }

  logOnly() {
    this.log('info', `Waiting for the EXP Issue form (${this.rows[this.idx].lc})`);
    return this.text();
  }

  text() {
    return JSON.stringify({
      version: '1.4.0', view: 'portal', tool: 'issue', running: 'issue', stopping: false,
      page: { portal: true, hasForm: true, hasDup: false, isLogin: false, session: '7001' },
      formUrl: true, dupUrl: false, credPrompt: '', accts: [{ i: 0, label: 'Meghna Knit', user: 'mknit01', last: true }],
      logs: this.logs,
      issue: { src: 'November shipments.xlsx', rows: this.rows, idx: this.idx, done: this.done, pdf: true },
      dup: null, dl: { rows: [], done: 0 }, run: this.run,
    });
  }
}

// ---------------------------------------------------------------- in the page

// Runs in the page: one snapshot text through the panel, with the times described above.
async function pushTimed(text) {
  const list = () => document.querySelector('#xp-list');
  const t0 = performance.now();
  const s = JSON.parse(text);
  const t1 = performance.now();
  window.__appRecv({ t: 'state', s });
  let forced = document.getElementById('formiqa-panel').offsetHeight;
  if (list()) forced += list().scrollHeight;
  const t2 = performance.now();
  const t3 = await new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  await new Promise((resolve) => setTimeout(resolve, 0));
  const t4 = performance.now();
  return { parse: t1 - t0, sync: t2 - t1, render: t2 - t1 + (t4 - t3), forced };
}

// What the panel shows: proof that the pushes were drawn, checked after each kind of push.
function shown() {
  const list = document.querySelector('#xp-list');
  const cur = list ? [...list.children].findIndex((r) => r.classList.contains('cur')) : -1;
  return {
    rows: list ? list.children.length : 0,
    cur,
    curClass: cur >= 0 ? list.children[cur].className : '',
    before: cur > 0 ? list.children[cur - 1].querySelector('.xp-lb').textContent : '',
    curVisible: cur >= 0 && list.children[cur].offsetTop >= list.scrollTop &&
      list.children[cur].offsetTop + list.children[cur].offsetHeight <= list.scrollTop + list.clientHeight,
    info: document.querySelector('#xp-body .xp-info')?.textContent ?? '',
    progress: document.querySelector('#xp-progress')?.value ?? -1,
    logLines: document.querySelectorAll('#xp-log > div:first-child > div').length,
    lastLog: document.querySelector('#xp-log > div:first-child > div:last-child')?.textContent ?? '',
  };
}

// ---------------------------------------------------------------- the browser

async function startSite() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(PORTAL_PAGE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { host: `127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

// A portal page with the page script; the panel's host calls are recorded, never answered, so
// only the bench's pushes draw it.
async function openPortalPage(browser, script, site) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 640 } });
  await context.addInitScript({ content: script });
  const page = await context.newPage();
  const calls = [];
  await page.exposeBinding('__appPost', (_source, text) => { calls.push(JSON.parse(text)); });
  await page.goto(`http://${site.host}/ords/f?p=112:419:7001`);
  await page.waitForSelector('#formiqa-panel');
  return { context, page, calls };
}

function expect(what, ok, seen) {
  if (!ok) throw new Error(`${what}: ${JSON.stringify(seen)}`);
}

// The panel after a push that left the run at row idx (0-based).
function checkRunShown(seen, run, what) {
  const label = failsAt(run.idx - 1) ? failText : expNo(run.idx - 1);
  expect(`${what}: the list and its running row`, seen.rows === ROWS && seen.cur === run.idx &&
    seen.curClass === 'xp-r running cur' && seen.before === label && seen.curVisible, seen);
  expect(`${what}: the counts`, seen.info.includes(`${ROWS} rows · ${run.done} EXP created`), seen);
  expect(`${what}: the run's progress`, seen.progress === run.run.done + run.run.failed, seen);
  expect(`${what}: the log`, seen.logLines === LOG_LINES && seen.lastLog.endsWith(run.logs.at(-1).msg), seen);
}

function cpuTimes() {
  const [, ...f] = fs.readFileSync('/proc/stat', 'utf8').split('\n')[0].trim().split(/\s+/).map(Number);
  return { idle: f[3] + f[4], total: f.reduce((a, b) => a + b, 0) };
}

function quantiles(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => Math.round(sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)] * 10) / 10;
  return { n: sorted.length, p50: at(0.5), p90: at(0.9), max: at(1) };
}

function summary(samples) {
  return {
    render: quantiles(samples.map((s) => s.render)),
    sync: quantiles(samples.map((s) => s.sync)),
    parse: quantiles(samples.map((s) => s.parse)),
  };
}

export async function run(buildDir = 'build', pushes = 200) {
  const raw = fs.readFileSync(path.join(path.resolve(buildDir), 'page-script.js'), 'utf8');
  const site = await startSite();
  const script = raw.replace('__PORTAL_ORIGIN__', 'http://' + site.host);
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: process.env.FORMIQA_BROWSER || '/usr/bin/chromium',
      headless: true,
      args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
    });
    const cpuBefore = cpuTimes();
    const loadBefore = os.loadavg()[0];

    const firsts = [];
    let firstText;
    for (let i = 0; i < FIRST_LOADS; i++) {
      const { context, page } = await openPortalPage(browser, script, site);
      const first = new Run();
      firstText ??= first.text();
      firsts.push(await page.evaluate(pushTimed, first.text()));
      const seen = await page.evaluate(shown);
      expect('first snapshot', seen.rows === ROWS && seen.cur === START_ROW && seen.curVisible, seen);
      await context.close();
    }

    const { page, calls } = await openPortalPage(browser, script, site);
    const runState = new Run();
    await page.evaluate(pushTimed, runState.text());
    for (let i = 0; i < WARM_UP; i++) await page.evaluate(pushTimed, runState.nextRow());
    const rows = [];
    for (let i = 0; i < pushes; i++) rows.push(await page.evaluate(pushTimed, runState.nextRow()));
    checkRunShown(await page.evaluate(shown), runState, 'after the row pushes');
    const logs = [];
    for (let i = 0; i < LOG_PUSHES; i++) logs.push(await page.evaluate(pushTimed, runState.logOnly()));
    checkRunShown(await page.evaluate(shown), runState, 'after the log pushes');
    const otherCalls = calls.filter((c) => c.t === 'call' && c.name !== 'state');
    expect('the panel made no host call', otherCalls.length === 0, otherCalls);

    const cpuAfter = cpuTimes();
    const busy = 1 - (cpuAfter.idle - cpuBefore.idle) / (cpuAfter.total - cpuBefore.total);
    const result = {
      bench: 'panel_render',
      rows: ROWS,
      logLines: LOG_LINES,
      snapshotBytes: Buffer.byteLength(firstText),
      first: summary(firsts),
      row: summary(rows),
      log: summary(logs),
      machine: { cores: os.availableParallelism?.() ?? os.cpus().length, load1Before: loadBefore, load1After: os.loadavg()[0],
        cpuBusy: Math.round(busy * 100) / 100 },
    };
    return report(result, pushes);
  } finally {
    await browser?.close().catch(() => {});
    await site.close();
  }
}

const msText = (v) => `${v.toFixed(1)} ms`;
const spread = (q) => `${msText(q.p50)} / ${msText(q.p90)} / ${msText(q.max)}`;

function report(r, pushes) {
  const verdict = (q) => `p90 ${(q.p90 / TARGET_MS * 100).toFixed(0)} % of target: ${q.p90 <= TARGET_MS ? 'within' : 'OVER'}`;
  return {
    rows: [
      [`Panel render, a run moves on one row (${r.rows.toLocaleString('en-US')} issue rows, ${r.logLines} log lines; p50 / p90 / max of ${pushes})`,
        spread(r.row.render), `≤ ${TARGET_MS} ms per render`, verdict(r.row.render)],
      [`Panel render, a log line only (p50 / p90 / max of ${r.log.render.n})`, spread(r.log.render),
        `≤ ${TARGET_MS} ms per render`, verdict(r.log.render)],
      [`Panel render, first snapshot: all ${r.rows.toLocaleString('en-US')} rows written (p50 / p90 / max of ${r.first.render.n} page loads)`,
        spread(r.first.render), '—', 'reference'],
    ],
    notes: [
      `Panel render: in the page, from __appRecv with the parsed snapshot to the end of the forced layout, plus the ` +
      `next frame's own work (from its requestAnimationFrame to a zero timeout after it; the wait for the frame's tick ` +
      `is left out). Without the frame: row push p50 ${msText(r.row.sync.p50)}, log push p50 ${msText(r.log.sync.p50)}. ` +
      `JSON.parse of the ${(r.snapshotBytes / 1024).toFixed(0)} KB snapshot, not counted: p50 ${msText(r.row.parse.p50)}. ` +
      `Machine while measuring: ${(r.machine.cpuBusy * 100).toFixed(0)} % of ${r.machine.cores} cores busy, ` +
      `load average ${r.machine.load1Before.toFixed(1)} → ${r.machine.load1After.toFixed(1)}.`,
    ],
    raw: r,
  };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  run(process.argv[2] || 'build', Number(process.argv[3]) || 200).then((r) => {
    console.error(r.rows.map((row) => row.join('  ')).join('\n'));
    console.error(r.notes.join('\n'));
    console.log(JSON.stringify(r.raw));
  }).catch((error) => {
    console.error(`bench: ${error.stack || error.message}`);
    process.exitCode = 1;
  });
}
