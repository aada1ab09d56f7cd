// Security of the real binary: messages forged by a page outside the portal or by a frame of another
// origin inside a portal page are dropped; a plain-http page at the real portal's name gets nothing;
// scripts bound to a replaced document run nowhere; the DevTools port is served only when asked
// for, and then on 127.0.0.1 only; the browser keeps its sandbox unless Formiqa runs as root.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  startPortal, startFormiqa, signIn, until, exitOf, tempFolder, processTree, formiqaBinary, cmdline, processesNaming,
  HOME_URL,
} from './harness.mjs';

const REAL_PORTAL_HOST = 'exp.bb.org.bd'; // the build's default portal host
const SANDBOX_OFF_LINE = 'running as root: the browser starts without its sandbox (--no-sandbox)';

let portal;
let other; // another 127.0.0.1 origin: not the portal
let app;
let opened; // the file the stand-in xdg-open appends its arguments to

before(async () => {
  portal = await startPortal();
  other = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>Other site</title><p>another site</p>');
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  other.url = `http://127.0.0.1:${other.address().port}/`;

  const folder = tempFolder();
  const bin = path.join(folder, 'bin');
  opened = path.join(folder, 'opened.txt');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\necho "$@" >> '${opened}'\n`, { mode: 0o755 });
  app = await startFormiqa(portal.url, { PATH: `${bin}:${process.env.PATH}` }, folder);
});

after(async () => {
  await app?.stop();
  portal?.stop();
  other?.close();
});

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const dataFile = (name) => path.join(app.dataDir, name);

// What the host would act on if it trusted the sender: a saved login, the tool, a run, a folder
// opened by xdg-open, the window sent elsewhere, a captured login, a remembered form address.
const FORGED = [
  { t: 'call', id: 901, name: 'acctAdd', args: { label: 'Forged', user: 'intruder', pass: 'forged-secret' } },
  { t: 'call', id: 902, name: 'setTool', args: { tool: 'dup' } },
  { t: 'call', id: 903, name: 'issueStart', args: { count: 0 } },
  { t: 'call', id: 904, name: 'openFolder', args: { which: 'pdf' } },
  { t: 'call', id: 905, name: 'home', args: {} },
  { t: 'call', id: 906, name: 'credSave', args: { label: 'Forged' } },
  { t: 'creds', user: 'intruder', pass: 'forged-secret' },
  { t: 'ready', url: '', portal: true, hasForm: true, isLogin: false, session: '424242', title: 'Forged' },
  { t: 'step', id: 1, ok: true, v: 'forged' },
];

// Records every message the host sends into the page script's world of a document from now on: of
// the main frame, or of the frame at `frameURL`.
function recordAnswers(frameURL) {
  return app.world.evaluate(() => {
    window.__got = [];
    const keep = window.__appRecv;
    window.__appRecv = (m) => { window.__got.push(m); if (keep) keep(m); };
  }, null, frameURL);
}

const answersIn = (frameURL) => app.world.evaluate(() => window.__got, null, frameURL);

// Posts the forged messages from the page script's world of a document (the main frame's, or the
// frame's at `frameURL`): the binding is there, in every frame (else the check is void).
async function forge(frameURL, formURL) {
  const messages = FORGED.map((m) => (m.t === 'ready' ? { ...m, url: formURL } : m));
  const posted = await app.world.evaluate((list) => {
    if (typeof window.__appPost !== 'function') return false;
    for (const m of list) window.__appPost(JSON.stringify(m));
    return true;
  }, messages, frameURL);
  assert.equal(posted, true, 'the binding is present in the sending document');
}

// The host's state as a portal page sees it, once that page has reported itself.
async function stateOnPortalPage(url) {
  await app.page.goto(url);
  return until('the portal page report', async () => {
    const s = await app.state();
    return s.page.url === url && !s.page.isLogin && s;
  });
}

function assertNothingHappened(before, after) {
  assert.deepEqual(after.accts, before.accts, 'no login saved');
  assert.equal(after.tool, before.tool, 'the tool is unchanged');
  assert.equal(after.credPrompt, '', 'no captured login waits for a save question');
  assert.deepEqual(after.logs, before.logs, 'no run started, nothing logged');
  assert.equal(after.running ?? null, before.running ?? null);
  for (const f of ['portal-accounts.dat', 'form-url.json']) assert.ok(!fs.existsSync(dataFile(f)), `${f} written`);
  assert.ok(!fs.existsSync(opened), 'a folder was opened');
}

test('messages from a page of another origin and from a frame of another origin in a portal page are dropped', async () => {
  const { page } = app;
  await Promise.all([page.waitForURL(/f\?p=112/), app.send('openTool', { tool: 'issue' })]);
  await page.waitForSelector('#P101_PASSWORD');
  await signIn(page);
  await until('the save question', async () => (await app.state()).credPrompt === 'demo');
  await app.call('credDismiss');
  const portalHome = page.url();
  const before = await stateOnPortalPage(portalHome);
  const formURL = portalHome.replace(/f\?p=112:1:/, 'f?p=112:419:');

  // A top-level page of another origin.
  await page.goto(other.url);
  await recordAnswers();
  await forge(undefined, formURL);
  await pause(1500);
  assert.equal(page.url(), other.url, 'the window stayed where it was');
  assert.deepEqual(await answersIn(), [], 'the host sent nothing into the other site');
  assertNothingHappened(before, await stateOnPortalPage(portalHome));

  // A frame of the other origin inside a portal page.
  assert.deepEqual(await page.evaluate(() => [typeof window.app, typeof window.__appPost, typeof window.__appRecv]),
    ['undefined', 'undefined', 'undefined'], 'the portal page\'s own scripts see nothing of Formiqa');
  await recordAnswers();
  await page.evaluate((src) => new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.src = src + 'frame';
    frame.onload = resolve;
    document.body.appendChild(frame);
  }), other.url);
  const frame = page.frames().find((f) => f.url() === other.url + 'frame');
  assert.ok(frame, 'the injected frame');
  await recordAnswers(frame.url());
  await forge(frame.url(), formURL);
  await pause(1500);
  assert.equal(page.url(), portalHome, 'the window stayed on the portal page');
  assert.deepEqual(await answersIn(frame.url()), [], 'nothing sent into the frame');
  const answers = (await answersIn()).filter((m) => m.t === 'resolve');
  assert.deepEqual(answers, [], 'no forged call was answered in the portal page');
  assertNothingHappened(before, await stateOnPortalPage(portalHome));

  // The same command from the portal page itself is acted on: the stand-in xdg-open sees it.
  assert.equal(await app.call('openFolder', { which: 'pdf' }), true);
  await until('the folder opened', () => fs.existsSync(opened));
});

// The browser's own rule that keeps a queued script out of the page that replaced its document: a
// command bound to a context's uniqueId is refused once that context is gone.
test('a script bound to a replaced document is refused by the browser and runs nowhere', async () => {
  const { page } = app;
  await page.goto(portal.url);
  const session = await page.context().newCDPSession(page);
  const contexts = [];
  session.on('Runtime.executionContextCreated', ({ context }) => {
    if (context.auxData?.isDefault) contexts.push(context);
  });
  await session.send('Runtime.enable');
  const first = await until('the portal page context', () => contexts.find((c) => c.origin === portal.origin));
  assert.ok(first.uniqueId, 'the browser names each context uniquely');
  await page.goto(portal.url + '&again=1');
  await until('the new document context', () => contexts.some((c) => c !== first && c.origin === portal.origin));
  await assert.rejects(
    session.send('Runtime.evaluate', { expression: 'window.__stale = 1', uniqueContextId: first.uniqueId }),
    /context/i);
  await assert.rejects(session.send('Runtime.callFunctionOn', {
    functionDeclaration: 'function(v){window.__stale = v}', arguments: [{ value: 2 }], uniqueContextId: first.uniqueId,
  }), /context/i);
  assert.equal(await page.evaluate(() => window.__stale), undefined);
  await session.detach();
});

// Formiqa without FORMIQA_PORTAL, in a browser whose resolver answers the real portal's name with
// the practice portal over plain http: an untrusted network playing the portal.
test('a plain-http page at the real portal\'s name gets no state, no answers and no login', async () => {
  const folder = tempFolder();
  const bin = path.join(folder, 'bin');
  fs.mkdirSync(bin);
  const port = new URL(portal.origin).port;
  const browser = path.join(bin, 'chromium-impostor');
  fs.writeFileSync(browser,
    `#!/bin/sh\nexec chromium '--host-resolver-rules=MAP ${REAL_PORTAL_HOST} 127.0.0.1:${port}' "$@"\n`, { mode: 0o755 });
  const clerk = await startFormiqa('', { FORMIQA_BROWSER: browser }, folder);
  try {
    assert.equal(await clerk.call('acctAdd', { label: '', user: 'demo', pass: 'demo123' }), true);
    const { page } = clerk;
    // Records what the host sends into the page script's world of each document.
    await clerk.world.everyDocument(() => {
      window.__got = [];
      const inner = window.__appRecv;
      if (inner) window.__appRecv = (m) => { window.__got.push(m); return inner(m); };
    });
    const impostor = `http://${REAL_PORTAL_HOST}/ords/f?p=112`;
    await page.goto(impostor);
    await page.waitForSelector('#P101_PASSWORD');
    assert.ok(page.url().startsWith(`http://${REAL_PORTAL_HOST}/`), page.url());
    assert.deepEqual(await clerk.world.evaluate(() => [typeof window.__FORMIQA, !!document.querySelector('[id^="xp-"]')]),
      ['undefined', false], 'no portal features on the impostor');

    // What the side panel would ask on a portal login page, and a forged form page report.
    const asked = await clerk.world.evaluate(() => {
      const answers = [];
      for (const [name, args] of [['state', {}], ['acctLogin', { i: 0 }]])
        window.app(name, args).then(() => answers.push(name), () => answers.push(name));
      window.__appPost(JSON.stringify({ t: 'ready', url: location.href.replace(':101:', ':419:'), portal: true,
        hasForm: true, isLogin: false, session: '55', title: 'EXP Issue' }));
      return new Promise((r) => setTimeout(() => r(answers), 2000));
    });
    assert.deepEqual(asked, [], 'no command was answered');
    assert.deepEqual(await clerk.world.evaluate(() => window.__got), [], 'no snapshot or answer reached the impostor');
    assert.equal(await page.inputValue('#P101_PASSWORD'), '', 'no login typed into the impostor');
    assert.equal(await page.inputValue('#P101_USERNAME'), '');

    await page.goto(HOME_URL);
    await clerk.world.ready();
    const s = await clerk.state();
    assert.equal(s.view, 'home');
    assert.equal(s.page.session, '');
    assert.equal(s.formUrl, false, 'no form address remembered');
    assert.ok(!clerk.logText().includes('Login filled'), 'no login filled');
    assert.ok((await clerk.world.evaluate(() => window.__got)).some((m) => m.t === 'resolve'), 'the home page is answered');
  } finally {
    await clerk.stop();
  }
});

// LISTEN sockets (address, port) of the given processes, read in each process's network namespace.
function listeningSockets(pids) {
  const inodes = new Set();
  for (const pid of pids) {
    let fds = [];
    try { fds = fs.readdirSync(`/proc/${pid}/fd`); } catch { continue; }
    for (const fd of fds) {
      try {
        const m = fs.readlinkSync(`/proc/${pid}/fd/${fd}`).match(/^socket:\[(\d+)\]$/);
        if (m) inodes.add(m[1]);
      } catch {}
    }
  }
  const found = new Map();
  for (const pid of pids) {
    for (const table of ['tcp', 'tcp6']) {
      let text = '';
      try { text = fs.readFileSync(`/proc/${pid}/net/${table}`, 'utf8'); } catch { continue; }
      for (const line of text.trim().split('\n').slice(1)) {
        const f = line.trim().split(/\s+/);
        if (f[3] !== '0A' || !inodes.has(f[9])) continue;
        const [address, port] = f[1].split(':');
        found.set(f[9], { table, address, port: parseInt(port, 16) });
      }
    }
  }
  return [...found.values()];
}

// Formiqa's processes: its tree, and the crash handlers Chromium leaves to init, known by the folder.
function formiqaProcesses(root, folder) {
  const tree = processTree(root);
  return [...tree, ...processesNaming(folder).filter((pid) => !tree.includes(pid))];
}

test('with FORMIQA_DEVTOOLS_PORT the DevTools port listens on 127.0.0.1 only; as root the sandbox is off and said once', async () => {
  const tree = formiqaProcesses(app.child.pid, app.folder);
  const browser = tree.map(cmdline).find((args) => args.includes('--remote-debugging-pipe') && !args.some((a) => a.startsWith('--type=')));
  assert.ok(browser, 'the browser process');
  assert.ok(browser.some((a) => a.startsWith('--remote-debugging-port=')), 'the browser asked for a DevTools port');
  assert.ok(browser.includes('--remote-debugging-address=127.0.0.1'));
  const sockets = listeningSockets(tree);
  assert.deepEqual(sockets, [{ table: 'tcp', address: '0100007F', port: app.port }]);

  const log = app.logText();
  const said = log.split('\n').filter((l) => l.includes(SANDBOX_OFF_LINE)).length;
  const withoutSandbox = tree.filter((pid) => cmdline(pid).includes('--no-sandbox'));
  if (process.getuid() === 0) {
    assert.ok(browser.includes('--no-sandbox'), 'as root the browser needs --no-sandbox');
    assert.equal(said, 1, 'the log says so once');
  } else {
    assert.deepEqual(withoutSandbox, []);
    assert.equal(said, 0);
  }
});

// Starts formiqa as a clerk would, without the test port: as an unprivileged user when the test
// runs as root, so the sandboxed case is exercised either way. That user starts a copy of the
// binary in its own folder: the clone's build folder may lie in a folder only root can enter.
test('without FORMIQA_DEVTOOLS_PORT no port is opened, and a clerk who is not root gets the sandbox', async () => {
  const folder = tempFolder();
  const asRoot = process.getuid() === 0;
  const owner = asRoot ? { uid: 65534, gid: 65534 } : {};
  const binary = path.join(folder, 'formiqa');
  fs.copyFileSync(formiqaBinary, binary);
  fs.chmodSync(binary, 0o755);
  if (asRoot) fs.chownSync(folder, 65534, 65534);
  const dataDir = path.join(folder, 'data');
  const env = { ...process.env, HOME: path.join(folder, 'home'), FORMIQA_DATA_DIR: dataDir,
    FORMIQA_OUT_DIR: path.join(folder, 'out'), FORMIQA_PORTAL: portal.url, FORMIQA_HEADLESS: '1' };
  delete env.FORMIQA_DEVTOOLS_PORT;
  delete env.XDG_CONFIG_HOME;
  const child = spawn(binary, [], { env, ...owner, stdio: 'ignore', detached: true });
  const exited = exitOf(child);
  try {
    const log = () => fs.readFileSync(path.join(dataDir, 'app.log'), 'utf8');
    await until('the start line', () => /=== Formiqa .* start ===/.test(log()), 40000);
    // The home page shown: a renderer runs.
    const renderers = await until('a renderer', () => {
      const r = processTree(child.pid).filter((pid) => cmdline(pid).includes('--type=renderer'));
      return r.length && r;
    }, 30000);
    const tree = formiqaProcesses(child.pid, folder);
    const lines = tree.map(cmdline);
    assert.ok(lines.some((args) => args.includes('--remote-debugging-pipe')), 'the browser on its pipe');
    assert.deepEqual(lines.flat().filter((a) => a.startsWith('--remote-debugging-port') ||
      a.startsWith('--remote-debugging-address')), []);
    assert.deepEqual(listeningSockets(tree), [], 'no process of Formiqa listens on a TCP port');

    assert.deepEqual(lines.flat().filter((a) => a === '--no-sandbox'), []);
    assert.ok(!log().includes(SANDBOX_OFF_LINE));
    // The renderers really run confined: seccomp-bpf filter mode, which a renderer enters a
    // moment after it starts.
    const statuses = () => renderers.map((pid) => {
      try { return [pid, fs.readFileSync(`/proc/${pid}/status`, 'utf8')]; } catch { return null; } // ended since
    }).filter(Boolean);
    const confined = ([, status]) => /^Seccomp:\s+2$/m.test(status);
    await until('the renderers confined', () => statuses().every(confined), 10000).catch(() => {});
    const last = statuses();
    assert.ok(last.length > 0, 'a renderer still runs');
    for (const entry of last) assert.ok(confined(entry), `renderer ${entry[0]} runs without its seccomp filter`);
    assert.ok(!log().includes('DevTools also served'));
  } finally {
    if (child.exitCode === null && child.signalCode === null) {
      process.kill(child.pid, 'SIGTERM');
      const ended = await Promise.race([exited, pause(10000).then(() => 'late')]);
      if (ended === 'late') try { process.kill(-child.pid, 'SIGKILL'); } catch {}
    }
    fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
});
