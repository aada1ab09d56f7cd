// The real binary in headless Chromium against the practice portal, driven as the clerk would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { startPortal, startFormiqa, signIn, until, exitOf, formiqaBinary, tempFolder, HOME_URL, VERSION } from './harness.mjs';

let portal;
let app;
let outsider; // a site that is not the portal

before(async () => {
  portal = await startPortal();
  app = await startFormiqa(portal.url);
  outsider = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>Elsewhere</title><p>another site</p>');
  });
  await new Promise((r) => outsider.listen(0, '127.0.0.1', r));
});

after(async () => {
  await app?.stop();
  portal?.stop();
  outsider?.close();
});

const outsiderURL = () => `http://127.0.0.1:${outsider.address().port}/page`;

test('the home page boots with the snapshot', async () => {
  await until('the version on the home page', () => app.page.textContent('#ver').then((t) => t === VERSION));
  const s = await app.state();
  assert.equal(s.view, 'home');
  assert.equal(s.tool, 'issue');
  assert.equal(s.page.portal, false);
  assert.equal(s.page.url, HOME_URL);
  assert.deepEqual(s.accts, []);
  const started = `=== Formiqa ${VERSION.replaceAll('.', '\\.')} start ===\n`;
  assert.match(app.logText(), new RegExp(String.raw`\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ` + started));
});

test('openTool opens the portal, and portal pages report themselves with session and title', async () => {
  await Promise.all([app.page.waitForURL(/f\?p=112/), app.send('openTool', { tool: 'dup' })]);
  await app.page.waitForSelector('#P101_PASSWORD');
  let s = await until('the login page report', async () => {
    const st = await app.state();
    return st.page.isLogin && st;
  });
  assert.equal(s.view, 'portal');
  assert.equal(s.tool, 'dup');
  assert.equal(s.page.portal, true);

  await signIn(app.page);
  const session = app.page.url().match(/f\?p=112:1:(\d+)/)[1];
  s = await until('the home page report', async () => {
    const st = await app.state();
    return st.page.session === session && st;
  });
  assert.equal(s.page.isLogin, false);
  assert.equal(s.page.title, await app.page.title());
  assert.equal(s.page.url, app.page.url());
  assert.equal(s.formUrl, false);
});

test('openIssuePage opens the EXP Issue form from the session and remembers its address', async () => {
  await Promise.all([app.page.waitForURL(/f\?p=112:419:/), app.send('openIssuePage')]);
  const s = await until('the form report', async () => {
    const st = await app.state();
    return st.page.hasForm && st;
  });
  assert.equal(s.formUrl, true);
  const saved = await until('form-url.json', () => {
    try { return JSON.parse(fs.readFileSync(path.join(app.dataDir, 'form-url.json'), 'utf8')); } catch { return null; }
  });
  // The page and session parts of the address: the form opens afresh from it.
  assert.equal(saved, app.page.url().replace(/:+$/, ''));
  assert.match(saved, /f\?p=112:419:\d+:::419$/);
});

test('a message from a frame of a portal page is dropped', async () => {
  await app.page.goto(portal.origin + '/ords/f?p=112:9:' + (await app.state()).page.session);
  const frame = await until('the frame', () => app.page.frames().find((f) => f !== app.page.mainFrame()));
  await frame.waitForLoadState('domcontentloaded');
  const inFrame = (fn) => app.world.evaluate(fn, null, frame.url());
  assert.equal(await inFrame(() => typeof window.__appPost), 'function', 'the frame\'s page script world has the binding');
  await app.world.evaluate(() => {
    window.__answers = [];
    const recv = window.__appRecv;
    window.__appRecv = (m) => { if (m && m.t === 'resolve') window.__answers.push(m); recv(m); };
  });
  await inFrame(() => window.__appPost(JSON.stringify({ t: 'call', id: 1, name: 'setTool', args: { tool: 'dl' } })));
  await inFrame(() => window.__appPost(JSON.stringify({ t: 'ask', msg: 'from the frame' })));
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(await app.world.evaluate(() => window.__answers), []);
  assert.equal((await app.state()).tool, 'dup');
  assert.doesNotMatch(app.logText(), /from the frame/);
});

// Outside a run's wait for the portal's answer to a press, a portal box is the clerk's: shown, and
// its answer is the clerk's; its text still reaches the host.
test('a confirm box of a portal page is shown to the clerk and returns the clerk\'s answer', async () => {
  const shown = [];
  const clerk = (dialog) => { shown.push(dialog.message()); dialog.dismiss().catch(() => {}); };
  app.page.on('dialog', clerk);
  try {
    assert.equal(await app.page.evaluate(() => window.confirm('Submit the EXP form?')), false);
    assert.deepEqual(shown, ['Submit the EXP form?']);
    await until('the alert line in the log file', () => /portal alert: Submit the EXP form\?\n/.test(app.logText()));
  } finally {
    app.page.off('dialog', clerk);
  }
});

test('a page outside the portal gets no answer and no state, and its report counts as a non-portal page', async () => {
  const before = await app.state();
  await app.page.goto(outsiderURL());
  await app.world.evaluate(() => {
    window.__received = [];
    window.__appRecv = (m) => window.__received.push(m);
    window.__appPost(JSON.stringify({ t: 'call', id: 1, name: 'setTool', args: { tool: 'dl' } }));
    window.__appPost(JSON.stringify({ t: 'call', id: 2, name: 'boot' }));
    window.__appPost(JSON.stringify({
      t: 'ready', url: 'http://127.0.0.1/ords/f?p=112:419:999', portal: true, hasForm: true, session: '999', title: 'Forged',
    }));
  });
  await new Promise((r) => setTimeout(r, 800));
  assert.deepEqual(await app.world.evaluate(() => window.__received), [], 'nothing reaches another site');

  await app.page.goto(HOME_URL);
  await app.world.ready();
  const s = await app.state();
  assert.equal(s.tool, 'dup', 'the forged call changed nothing');
  assert.equal(s.page.session, '');
  assert.equal(s.view, 'home');
  assert.ok(s.page.seq >= before.page.seq + 2, 'the outside page and the home page were counted');
  const formURL = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'form-url.json'), 'utf8'));
  assert.match(formURL, /:419:/);
  // The forged address names no port; a real session number may well hold "999".
  assert.ok(formURL.startsWith(portal.origin + '/'), `the forged form address was taken: ${formURL}`);
});

test('closing the browser ends Formiqa with exit code 0', async () => {
  const other = await startFormiqa(portal.url);
  try {
    assert.equal(await other.closeWindow(), 0);
  } finally {
    await other.stop();
  }
});

test('a browser that ends before its first answer, as Edge relaunching itself does, is started once more', async () => {
  const folder = tempFolder();
  const browser = path.join(folder, 'relaunching-browser');
  fs.writeFileSync(browser, `#!/bin/sh
[ -e "$0.started" ] || { : > "$0.started"; exit 0; }
exec ${process.env.FORMIQA_BROWSER || 'chromium'} "$@"
`, { mode: 0o755 });
  const other = await startFormiqa(portal.url, { FORMIQA_BROWSER: browser }, folder);
  try {
    assert.match(other.logText(), /the browser closed before it answered; starting it once more\n/);
    assert.equal((await other.state()).view, 'home');
  } finally {
    await other.stop();
  }
});

test('without a browser Formiqa says so and exits with code 1', async () => {
  const folder = tempFolder();
  const child = spawn(formiqaBinary, [], {
    env: { ...process.env, FORMIQA_BROWSER: path.join(folder, 'no-such-browser'), FORMIQA_DATA_DIR: folder, DISPLAY: '' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  assert.equal(await exitOf(child), 1);
  assert.match(stderr, /Chromium was not found\./);
  fs.rmSync(folder, { recursive: true, force: true });
});

test('a second start on the same data folder says Formiqa is already open and leaves the first alone', async () => {
  const child = spawn(formiqaBinary, [], {
    env: { ...process.env, FORMIQA_DATA_DIR: app.dataDir, FORMIQA_PORTAL: portal.url, FORMIQA_HEADLESS: '1', DISPLAY: '' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  assert.equal(await exitOf(child), 1);
  assert.match(stderr, /Formiqa is already open/);
  assert.match(app.logText(), /Formiqa ends: Formiqa is already open/);
  assert.doesNotMatch(fs.readFileSync(path.join(app.dataDir, 'browser.log'), 'utf8'), /Opening in existing browser session/,
    'the second start handed nothing to the open browser');
  assert.equal((await app.state()).running, '', 'the first Formiqa still answers');
});
