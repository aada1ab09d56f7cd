// A sheet tool's run for the benches: the real formiqa binary, headless, against a practice portal
// started with the bench's options, the clerk signed in and the tool's portal page opened once.
// Every portal request the window makes during the run is recorded as the browser saw it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { spawnPortal } from '../portal-sim/start_portal.mjs';

const HOME_URL = 'https://formiqa.invalid/';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, test, ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await Promise.resolve().then(test).catch(() => false);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Length of the union of [from, to] intervals clipped to [start, end].
export function coveredWithin(intervals, start, end) {
  const clipped = intervals
    .map(([from, to]) => [Math.max(from, start), Math.min(to, end)])
    .filter(([from, to]) => to > from)
    .sort((a, b) => a[0] - b[0]);
  let total = 0;
  let reach = -Infinity;
  for (const [from, to] of clipped) {
    if (to <= reach) continue;
    total += to - Math.max(from, reach);
    reach = to;
  }
  return total;
}

// The port stays free only until formiqa's browser takes it; a clash shows as a browser that does
// not start, and the bench reports it.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Ends formiqa (it closes its browser), then whatever of its process group is left.
async function stopFormiqa(child) {
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((resolve) => child.once('exit', resolve));
    process.kill(child.pid, 'SIGTERM');
    await Promise.race([exited, sleep(10000)]);
  }
  for (let i = 0; i < 30 && alive(-child.pid); i++) await sleep(100);
  if (alive(-child.pid)) process.kill(-child.pid, 'SIGKILL');
}

// The tools the benches run: the command that opens the tool's portal page once, how the state
// shows it open, the commands that load the sheet and start the run, and the run's log lines.
export const TOOLS = {
  issue: {
    name: 'issue',
    openPage: 'openIssuePage',
    pageOpen: (s) => s.page.hasForm && s.formUrl,
    load: 'loadRows',
    start: 'issueStart',
    rowStart: /^Row \d+ \(/,
    finished: 'Finished:',
  },
  dup: {
    name: 'dup',
    openPage: 'openDupPage',
    pageOpen: (s) => s.page.hasDup && s.dupUrl,
    load: 'dupLoad',
    start: 'dupStart',
    rowStart: /^DUP row \d+: /,
    finished: 'DUP finished:',
  },
};

// Runs the `rows` of a sheet (its heading row first) with `tool` on a practice portal started with
// `portalArgs`, with `config` as config.json; `prepare(call)` runs after the sheet is loaded.
// Answers the final state, every portal request made during the run ({ method, url, postData,
// start, end } in ms since the epoch), the times the window's page loaded, and each row's span
// [from, to] from its start line in the log to the next one's (the last: to the summary line).
export async function runSheetJob({ buildDir = 'build', tool, rows, portalArgs = [], config = {}, prepare }) {
  buildDir = path.resolve(buildDir);
  const rowCount = rows.length - 1;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `formiqa-bench-${tool.name}-`));
  const dataDir = path.join(folder, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, 'config.json'), JSON.stringify(config));

  let portal;
  let formiqa;
  let browser;
  try {
    portal = await spawnPortal(path.join(buildDir, 'portal-sim', 'formiqa-portal'), portalArgs);
    const origin = new URL(portal.url).origin;
    const port = await freePort();
    const env = {
      ...process.env,
      HOME: path.join(folder, 'home'),
      XDG_CONFIG_HOME: path.join(folder, 'home', '.config'),
      FORMIQA_DATA_DIR: dataDir,
      FORMIQA_OUT_DIR: path.join(folder, 'out'),
      FORMIQA_PORTAL: portal.url,
      FORMIQA_HEADLESS: '1',
      FORMIQA_DEVTOOLS_PORT: String(port),
    };
    delete env.FORMIQA_DEBUG;
    formiqa = spawn(path.join(buildDir, 'formiqa'), [], { env, stdio: 'ignore', detached: true });
    const endpoint = `http://127.0.0.1:${port}`;
    await until('the browser DevTools port', async () => (await fetch(`${endpoint}/json/version`)).ok);
    browser = await chromium.connectOverCDP(endpoint);
    const page = await until('the home page',
      () => browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith(HOME_URL)));
    await page.waitForFunction(() => window.app && document.readyState !== 'loading');
    const call = (name, args) => page.evaluate(([n, a]) => window.app(n, a), [name, args ?? {}]);
    const send = (name, args) => page.evaluate(([n, a]) => { window.app(n, a).catch(() => {}); }, [name, args ?? {}]);

    // Sign in as the clerk, open the tool's page once, load the sheet.
    await send('openTool', { tool: tool.name });
    await page.waitForSelector('#P101_PASSWORD', { timeout: 20000 });
    await page.fill('#P101_USERNAME', 'demo');
    await page.fill('#P101_PASSWORD', 'demo123');
    await Promise.all([page.waitForURL(/f\?p=112:1:\d+/), page.click('text=Sign In')]);
    await send(tool.openPage);
    await until(`the tool's portal page`, async () => tool.pageOpen(await call('state')));
    if ((await call(tool.load, { rows, src: 'bench.xlsx' })) !== true) throw new Error(`${tool.load} refused`);
    if (prepare) await prepare(call);

    const requests = [];
    const loads = [];
    page.on('requestfinished', (request) => {
      if (!request.url().startsWith(origin)) return;
      const t = request.timing();
      if (!(t.startTime > 0) || !(t.responseEnd >= 0)) return;
      requests.push({ method: request.method(), url: request.url(), postData: request.postData() ?? '',
        start: t.startTime, end: t.startTime + t.responseEnd });
    });
    page.on('load', () => loads.push(Date.now()));

    const logFile = path.join(dataDir, 'app.log');
    const logSize = fs.statSync(logFile).size;
    // The run leaves the page at once, so the call's answer may never come back to it.
    await send(tool.start);
    // Waits on the log file, so that nothing but the run talks to the page meanwhile.
    await until('the run to finish', () => fs.readFileSync(logFile, 'utf8').slice(logSize).includes(tool.finished),
      rowCount * 20000 + 30000);
    await sleep(300);
    const state = await until('the final state', async () => {
      const s = await call('state');
      return s.running === '' && s;
    });

    const starts = state.logs.filter((l) => tool.rowStart.test(l.msg)).map((l) => l.t);
    const finished = state.logs.find((l) => l.msg.startsWith(tool.finished));
    if (starts.length !== rowCount || !finished) {
      throw new Error(`expected ${rowCount} row starts and the summary in the log, found ${starts.length}`);
    }
    const bounds = [...starts, finished.t];
    const spans = starts.map((from, i) => [from, bounds[i + 1]]);
    return { state, requests, loads, spans };
  } finally {
    await browser?.close().catch(() => {});
    if (formiqa) await stopFormiqa(formiqa);
    if (portal && portal.child.exitCode === null) portal.child.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

// The requests' [start, end] intervals.
export const answerTimes = (requests) => requests.map((r) => [r.start, r.end]);
