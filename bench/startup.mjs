// node bench/startup.mjs [BUILD_DIR]
// Start-up: the time from starting the real formiqa binary (headless, on a browser profile made by
// an earlier start) to its home page shown, beside the browser's own start-up to its first page
// with the same switches. run(buildDir) answers { rows, notes, raw } for bench/run.mjs.
//
// "Shown" is when the browser's page list holds the page: formiqa's home page, or the browser's
// about:blank. Both are asked through the DevTools port the browser names in its profile's
// DevToolsActivePort file, polled every 5 ms, so both figures carry the same small lag.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const starts = 10;
const homeUrl = 'https://formiqa.invalid/';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function pageShown(portFile, wanted, child, limitMs = 30000) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${path.basename(child.spawnfile)} exited with ${child.exitCode}`);
    try {
      const [port, rest] = fs.readFileSync(portFile, 'utf8').split('\n');
      if (rest !== undefined && Number(port) > 0) {
        const pages = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
        if (pages.some((p) => p.type === 'page' && p.url.startsWith(wanted))) return;
      }
    } catch { /* not yet written, or not yet listening */ }
    await sleep(5);
  }
  throw new Error(`no ${wanted} page within ${limitMs} ms`);
}

// Ends the process group the child leads (the program and its browser) and waits for it to go.
async function endGroup(child) {
  try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone */ }
  for (let i = 0; i < 100 && alive(-child.pid); i++) await sleep(50);
  if (alive(-child.pid)) process.kill(-child.pid, 'SIGKILL');
  for (let i = 0; i < 100 && alive(-child.pid); i++) await sleep(50);
}

// One start: milliseconds from spawn to the page shown.
async function timeStart(program, args, env, portFile, wanted) {
  fs.rmSync(portFile, { force: true });
  const begun = process.hrtime.bigint();
  const child = spawn(program, args, { env, stdio: 'ignore', detached: true });
  try {
    await pageShown(portFile, wanted, child);
    return Number(process.hrtime.bigint() - begun) / 1e6;
  } finally {
    await endGroup(child);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export async function run(buildDir) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'formiqa-bench-startup-'));
  try {
    const data = path.join(folder, 'data');
    const env = {
      ...process.env,
      HOME: folder,
      FORMIQA_DATA_DIR: data,
      FORMIQA_OUT_DIR: path.join(folder, 'out'),
      FORMIQA_HEADLESS: '1',
      FORMIQA_DEVTOOLS_PORT: '0',
    };
    delete env.FORMIQA_DEBUG;
    const formiqa = path.join(buildDir, 'formiqa');
    const formiqaPortFile = path.join(data, 'browser', 'DevToolsActivePort');
    const browser = process.env.FORMIQA_BROWSER || 'chromium';
    const profile = path.join(folder, 'browser-alone');
    const browserArgs = ['--headless', `--user-data-dir=${profile}`, '--remote-debugging-address=127.0.0.1',
      '--remote-debugging-port=0', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', 'about:blank'];
    // As root the browser starts only without its sandbox; formiqa does the same.
    if (process.getuid?.() === 0) browserArgs.unshift('--no-sandbox');
    const browserPortFile = path.join(profile, 'DevToolsActivePort');

    // A first start of each makes its profile; the clerk's later starts find it.
    await timeStart(formiqa, [], env, formiqaPortFile, homeUrl);
    await timeStart(browser, browserArgs, env, browserPortFile, 'about:blank');
    const formiqaTimes = [];
    const browserTimes = [];
    for (let i = 0; i < starts; i++) {
      formiqaTimes.push(await timeStart(formiqa, [], env, formiqaPortFile, homeUrl));
      browserTimes.push(await timeStart(browser, browserArgs, env, browserPortFile, 'about:blank'));
    }
    const formiqaMs = median(formiqaTimes);
    const browserMs = median(browserTimes);
    return {
      rows: [[`Start-up to the home page shown (median of ${starts} starts, headless, profile kept)`,
        `${formiqaMs.toFixed(0)} ms`, '—',
        `browser alone to its first page ${browserMs.toFixed(0)} ms; Formiqa adds ${(formiqaMs - browserMs).toFixed(0)} ms`]],
      notes: [`Start-up: formiqa ${formiqaTimes.map((t) => t.toFixed(0)).join(', ')} ms; the browser alone ` +
        `${browserTimes.map((t) => t.toFixed(0)).join(', ')} ms (each from spawn to the page in the browser's page list).`],
      raw: { formiqaTimes, browserTimes },
    };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const result = await run(path.resolve(process.argv[2] || 'build'));
  console.log(result.rows.map((r) => r.join(' | ')).join('\n'));
  console.log(result.notes.join('\n'));
}
