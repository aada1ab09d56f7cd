// End-to-end set-up: the practice portal, the real formiqa binary headless with its own data
// folder, and a test driver attached to its browser through FORMIQA_DEVTOOLS_PORT.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after } from 'node:test';
import { chromium } from 'playwright-core';
import { spawnPortal } from '../../portal-sim/start_portal.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = path.resolve(repoRoot, process.env.FORMIQA_BUILD || 'build');
export const formiqaBinary = path.join(buildDir, 'formiqa');
const portalBinary = path.join(buildDir, 'portal-sim', 'formiqa-portal');
export const screenshotDir = path.join(buildDir, 'test-output', 'screenshots');
// Workbooks the tests made, kept for pictures of them.
export const workbookDir = path.join(buildDir, 'test-output', 'workbooks');
export const HOME_URL = 'https://formiqa.invalid/';
// The program's version, as app/version.h gives it.
export const VERSION = /kVersion = "([^"]+)"/.exec(fs.readFileSync(path.join(repoRoot, 'app', 'version.h'), 'utf8'))[1];

// Every portal and formiqa a test file started ends with the file, also those a failed test left
// running: a child process still running keeps the file's process, and so the whole run, waiting.
const running = new Set();
after(() => Promise.all([...running].map((child) => child.stop())));

export function tempFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'formiqa-e2e-'));
}

// Polls `test` until it gives a truthy value; a test that throws (a page still loading) counts as no.
// A poll through the window's page costs the browser and the host some 10 ms of CPU, so the pause
// between polls grows from 50 ms to 250 ms: short waits end at once, long ones stay cheap.
async function until(what, test, ms = 15000) {
  const deadline = Date.now() + ms;
  for (let pause = 50; ; pause = Math.min(pause * 1.5, 250)) {
    const value = await Promise.resolve().then(test).catch(() => false);
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, pause));
  }
}

// The process and all its descendants, read from /proc.
function processTree(root) {
  const parents = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const tree = [root];
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (tree.includes(parent) && !tree.includes(pid)) { tree.push(pid); grew = true; }
    }
  }
  return tree;
}

// A command line's words; Chromium's child processes rewrite theirs into one space-separated string.
function cmdline(pid) {
  try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/).filter(Boolean); } catch { return []; }
}

// The live processes whose command line names the folder: the browser and its helpers, also the
// crash handlers Chromium leaves to init.
function processesNaming(folder) {
  return fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number)
    .filter((pid) => cmdline(pid).some((a) => a.includes(folder)));
}

// Resolves with the process's exit code (or signal name).
function exitOf(child) {
  return new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
}

// `args`: more options of the practice portal, such as ['--lookup-ms', '300'].
export async function startPortal(args = []) {
  const { child, url } = await spawnPortal(portalBinary, args);
  const origin = new URL(url).origin;
  const admin = async (pathAndQuery, method = 'POST') => {
    const res = await fetch(origin + pathAndQuery, { method });
    if (!res.ok) throw new Error(`${pathAndQuery}: HTTP ${res.status}`);
    return res.json();
  };
  const portal = { url, child, origin, admin, stop: () => { running.delete(portal); child.kill('SIGTERM'); } };
  running.add(portal);
  return portal;
}

// The page script's world (an isolated world named "formiqa") in the window's page: where the
// home page and the side panel call the host, and so where the tests call it. The page's own
// world (page.evaluate) has no way to the host. `frame` picks another frame's world by its URL.
export async function pageScriptWorld(page) {
  const session = await page.context().newCDPSession(page);
  const contexts = new Map(); // context id -> frame id, in the order they were made
  const hooks = []; // functions run in every new document's world (everyDocument)
  session.on('Runtime.executionContextCreated', ({ context }) => {
    if (context.name !== 'formiqa') return;
    contexts.set(context.id, context.auxData?.frameId);
    for (const hook of hooks) session.send('Runtime.evaluate', { expression: `(${hook})()`, contextId: context.id }).catch(() => {});
  });
  session.on('Runtime.executionContextDestroyed', ({ executionContextId }) => contexts.delete(executionContextId));
  session.on('Runtime.executionContextsCleared', () => contexts.clear());
  await session.send('Runtime.enable');
  const frameIdOf = async (url) => {
    const { frameTree } = await session.send('Page.getFrameTree');
    if (url === undefined) return frameTree.frame.id;
    const child = (frameTree.childFrames || []).find((f) => f.frame.url === url);
    if (!child) throw new Error('no frame at ' + url);
    return child.frame.id;
  };
  const world = {
    session,
    // Runs fn(arg) in the newest document's world of the frame; answers its (awaited) value.
    async evaluate(fn, arg = null, frame = undefined) {
      const frameId = await frameIdOf(frame);
      const contextId = [...contexts].filter(([, f]) => f === frameId).map(([id]) => id).pop();
      if (contextId === undefined) throw new Error('no page script world in the frame');
      const answer = await session.send('Runtime.evaluate', {
        expression: `(${fn})(${JSON.stringify(arg)})`, contextId, awaitPromise: true, returnByValue: true,
      });
      if (answer.exceptionDetails) {
        throw new Error(answer.exceptionDetails.exception?.description ?? answer.exceptionDetails.text);
      }
      return answer.result.value;
    },
    // Waits until fn(arg) there answers a truthy value; answers it.
    waitFor(fn, arg = null, ms = 15000) {
      return until('the page script', () => world.evaluate(fn, arg), ms);
    },
    // Runs fn() in the world of every document from now on (the page script has run there by
    // then), and in the current one.
    async everyDocument(fn) {
      hooks.push(String(fn));
      await world.evaluate(fn).catch(() => {});
    },
    // A function `name` in the world of every document, which hands its text to `heard`.
    async listen(name, heard) {
      session.on('Runtime.bindingCalled', (call) => { if (call.name === name) heard(call.payload); });
      await session.send('Runtime.addBinding', { name, executionContextName: 'formiqa' });
    },
    // Once the page script's bridge is there and its document parsed.
    ready(ms) {
      return world.waitFor(() => typeof window.app === 'function' && document.readyState !== 'loading', null, ms);
    },
  };
  return world;
}

// Starts formiqa; `env` adds or overrides settings. The folder holds data/, home/ and out/; give
// `folder` to start again on the files of an earlier run, `binary` to start another build of it.
export async function startFormiqa(portalURL, env = {}, folder = tempFolder(), binary = formiqaBinary) {
  const dataDir = path.join(folder, 'data');
  // Port 0: the browser takes a free port itself and names it in its profile's DevToolsActivePort,
  // so no other test can take the port between its choice and the browser listening on it.
  const portFile = path.join(dataDir, 'browser', 'DevToolsActivePort');
  fs.rmSync(portFile, { force: true }); // left by an earlier start on this folder
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      HOME: path.join(folder, 'home'),
      FORMIQA_DATA_DIR: dataDir,
      FORMIQA_OUT_DIR: path.join(folder, 'out'),
      FORMIQA_PORTAL: portalURL,
      FORMIQA_HEADLESS: '1',
      FORMIQA_DEVTOOLS_PORT: '0',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true, // its own process group, so a failed test can end the browser with it
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = exitOf(child);
  const port = await until('the browser\'s DevTools port file', () => {
    const [line, ...rest] = fs.readFileSync(portFile, 'utf8').split('\n');
    return rest.length > 0 && Number(line) > 0 && Number(line); // its first line written whole
  });
  const endpoint = `http://127.0.0.1:${port}`;
  await until('the browser DevTools port', async () => {
    try { return (await fetch(endpoint + '/json/version')).ok; } catch { return false; }
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const page = await until('the home page', () =>
    browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith(HOME_URL)));
  const world = await pageScriptWorld(page);
  await world.ready();

  const app = {
    folder, dataDir, port, child, browser, page, world, exited,
    stderr: () => stderr,
    // Calls a host command from the current page, as the home page and the side panel do.
    call: (name, args) => app.world.evaluate(([n, a]) => window.app(n, a), [name, args ?? {}]),
    // Sends a command that leaves the page, without waiting for an answer the page will not see.
    send: (name, args) => app.world.evaluate(([n, a]) => { window.app(n, a).catch(() => {}); }, [name, args ?? {}]),
    state: () => app.call('state'),
    // Sends a command that starts a run of `kind` ('issue', 'dl', 'dup'); the run leaves the page at
    // once, so its start is seen in the state rather than in the answer. A run with nothing to do
    // may have ended by the first look: a new run record that has ended counts as started too.
    async startRun(command, args, kind, limit) {
      const before = (await app.state()).run?.started;
      await app.send(command, args);
      await until('the run to start', async () => {
        const s = await app.state();
        return s.running === kind || (s.run?.kind === kind && s.run.started !== before && s.run.ended > 0);
      }, limit);
    },
    // Waits until no run goes on; answers the state then.
    runEnded(limit = 180000) {
      return until('the run to end', async () => {
        const s = await app.state();
        return s.running === '' && s;
      }, limit);
    },
    async runToEnd(command, args, kind, limit) {
      await app.startRun(command, args, kind);
      return app.runEnded(limit);
    },
    logText: () => fs.readFileSync(path.join(dataDir, 'app.log'), 'utf8'),
    // Attaches the driver afresh, as after a crash of the window's page.
    async reconnect() {
      await app.browser.close().catch(() => {});
      app.browser = await chromium.connectOverCDP(endpoint);
      app.page = await until('the window\'s page', () =>
        app.browser.contexts().flatMap((c) => c.pages()).find((p) => !p.url().startsWith('about:')));
      app.world = await pageScriptWorld(app.page);
    },
    async closeWindow() {
      const session = await app.browser.newBrowserCDPSession();
      await session.send('Browser.close').catch(() => {});
      return exited;
    },
    // Ends formiqa and its browser at once, as a power cut would; the folder stays.
    async kill() {
      running.delete(app);
      try { process.kill(-child.pid, 'SIGKILL'); } catch {}
      await exited;
      await app.browser.close().catch(() => {});
    },
    async stop() {
      running.delete(app);
      if (child.exitCode === null && child.signalCode === null) {
        process.kill(child.pid, 'SIGTERM'); // Formiqa closes its browser and ends
        const ended = await Promise.race([exited, new Promise((r) => setTimeout(() => r('late'), 10000))]);
        if (ended === 'late') try { process.kill(-child.pid, 'SIGKILL'); } catch {}
      }
      await app.browser.close().catch(() => {});
      // What is left of the browser may still write its profile into the folder.
      for (const pid of processesNaming(folder)) try { process.kill(pid, 'SIGKILL'); } catch {}
      await until('the browser\'s processes gone', () => processesNaming(folder).length === 0, 5000).catch(() => {});
      fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    },
  };
  running.add(app);
  return app;
}

// Signs in on the practice portal's login page shown in `page`.
export async function signIn(page, user = 'demo', password = 'demo123') {
  await page.fill('#P101_USERNAME', user);
  await page.fill('#P101_PASSWORD', password);
  await Promise.all([page.waitForURL(/f\?p=112:1:\d+/), page.click('text=Sign In')]);
}

// From the home page: opens the EXP Issue tool, signs in on the portal and opens the EXP Issue form
// of the new session, as the clerk does through the portal's menu.
export async function openIssueForm(app, portal) {
  await app.send('openTool', { tool: 'issue' });
  await app.page.waitForSelector('#P101_PASSWORD');
  await signIn(app.page);
  const session = app.page.url().match(/f\?p=112:1:(\d+)/)[1];
  await app.page.goto(`${portal.origin}/ords/f?p=112:419:${session}`);
  await until('the form report', async () => (await app.state()).formUrl);
}

// Xvfb on the first free display number, which it writes to descriptor 3 once it accepts clients.
export function startDisplay() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (d) => { errors += d; });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ child, display: ':' + text.trim() });
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${errors}`)));
  });
}

// The whole screen of `display` as a PNG file.
export function screenshotOf(display, file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('sh', ['-c', 'xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$0"', file],
    { env: { ...process.env, DISPLAY: display } });
}

export { until, exitOf, processTree, cmdline, processesNaming };
