// Saved logins with the real binary: capture, the save question, the login fill, and the password
// kept out of logs (every line on standard output too), snapshots, command lines and files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, until, processTree, HOME_URL } from './harness.mjs';

const PASSWORD = 'Kq7-zebra-Lantern!93';
let portal;
let app;
let stdout = '';
const seenStates = [];

before(async () => {
  portal = await startPortal(['--password', PASSWORD]);
  app = await startFormiqa(portal.url, { FORMIQA_DEBUG: '1' }); // every log line on standard output
  app.child.stdout.on('data', (d) => { stdout += d; });
  // Every snapshot that reaches any page, to search it for the password.
  await app.world.listen('__recordState', (s) => seenStates.push(s));
  await app.world.everyDocument(() => {
    const inner = window.__appRecv;
    if (!inner || window.__recording) return;
    window.__recording = true;
    window.__appRecv = (m) => {
      if (m && m.t === 'state') window.__recordState(JSON.stringify(m.s));
      return inner(m);
    };
  });
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

const state = () => app.state();

// The login page, once it has reported itself: the side panel is built right after the report, so a
// call made from then on reaches the host after it.
async function loginPage() {
  await app.page.waitForSelector('#P101_PASSWORD');
  await app.page.waitForSelector('#formiqa-panel', { state: 'attached' });
}

async function typeLogin(user, password) {
  await app.page.fill('#P101_USERNAME', user);
  await app.page.fill('#P101_PASSWORD', password);
  await Promise.all([app.page.waitForNavigation(), app.page.click('text=Sign In')]);
}

async function signOut() {
  const session = (await state()).page.session;
  await app.page.goto(`${portal.origin}/ords/apex_authentication.logout?p_app_id=112&p_session_id=${session}`);
  await loginPage();
}

test('a typed login is asked about only once the portal lets the clerk in, and Save keeps it', async () => {
  await Promise.all([app.page.waitForURL(/f\?p=112/), app.send('openTool', { tool: 'issue' })]);
  await loginPage();
  await typeLogin('demo', 'wrong-password');
  await loginPage();
  await until('the login page report', async () => (await state()).page.isLogin);
  assert.equal((await state()).credPrompt, '', 'no question after a wrong password');

  await typeLogin('demo', PASSWORD);
  const asked = await until('the save question', async () => {
    const s = await state();
    return s.credPrompt && s;
  });
  assert.equal(asked.credPrompt, 'demo');
  assert.equal(asked.page.isLogin, false);

  await app.call('credSave', { label: 'Demo Exporter' });
  const s = await state();
  assert.equal(s.credPrompt, '');
  assert.deepEqual(s.accts, [{ i: 0, label: 'Demo Exporter', user: 'demo', last: true }]);
});

test('signing in again with the saved password asks nothing', async () => {
  await signOut();
  await typeLogin('DEMO', PASSWORD);
  await until('the portal home page', async () => (await state()).page.portal && !(await state()).page.isLogin);
  assert.equal((await state()).credPrompt, '');
});

test('Fill on the login page types the login into the right boxes and does not press Login', async () => {
  await signOut();
  const before = (await state()).page.seq;
  assert.equal(await app.call('acctLogin', { i: 0 }), true);
  assert.equal(await app.page.inputValue('#P101_USERNAME'), 'demo');
  assert.equal(await app.page.inputValue('#P101_PASSWORD'), PASSWORD);
  assert.equal(await app.page.evaluate(() => document.activeElement.id), 'P101_PASSWORD');
  await new Promise((r) => setTimeout(r, 500));
  const s = await state();
  assert.equal(s.page.seq, before, 'no new page: Login was not pressed');
  assert.ok(s.logs.some((l) => l.msg === 'Login filled for demo \u2014 click Login on the portal'));
});

test('on a login page whose user box is disabled, Fill types into the enabled box before it', async () => {
  await app.page.goto(`${portal.origin}/ords/f?p=112:102:::::P102_USER:demo`);
  await loginPage();
  await until('the report', async () => (await state()).page.url.includes(':102:'));
  await app.call('acctLogin', { i: 0 });
  assert.equal(await app.page.inputValue('#P102_BRANCH'), 'demo');
  assert.equal(await app.page.inputValue('#P101_PASSWORD'), PASSWORD);
});

// The password goes only into the login page the clerk pressed Fill on: never into a page opened
// for it, nor into another page of the portal.
test('Fill anywhere but on the portal\'s login page refuses and opens no page', async () => {
  const refusal = /Open the portal's login page, then press Fill/;
  await app.page.goto(HOME_URL);
  await app.world.ready();
  await assert.rejects(app.call('acctLogin', { i: 0 }), refusal);
  assert.equal(app.page.url(), HOME_URL, 'no portal page opened for it');

  await app.page.goto(`${portal.origin}/ords/f?p=112`);
  await loginPage();
  await typeLogin('demo', PASSWORD);
  await until('the portal home page', async () => !(await state()).page.isLogin);
  await assert.rejects(app.call('acctLogin', { i: 0 }), refusal);
  const errors = (await state()).logs.filter((l) => l.lvl === 'error').map((l) => l.msg);
  assert.deepEqual(errors.slice(-2), ["Open the portal's login page, then press Fill", "Open the portal's login page, then press Fill"]);
});

test('the password is in no log, snapshot, command line or file in clear', async () => {
  const states = [...seenStates, JSON.stringify(await state())];
  assert.ok(states.length > 5);
  for (const s of states) assert.ok(!s.includes(PASSWORD), 'a snapshot holds the password');

  const processes = processTree(app.child.pid);
  assert.ok(processes.length > 1, 'Formiqa and its browser');
  for (const pid of processes) {
    let cmdline = '';
    try { cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch { continue; }
    assert.ok(!cmdline.includes(PASSWORD), `the command line of process ${pid} holds the password`);
  }

  // Formiqa ends as when its window closes, so the browser has written its profile out.
  process.kill(app.child.pid, 'SIGTERM');
  await app.exited;
  assert.match(stdout, /Login filled for demo/, 'the log lines reach standard output');
  assert.ok(!stdout.includes(PASSWORD), 'standard output holds the password');
  assert.ok(!app.stderr().includes(PASSWORD), 'standard error holds the password');
  const logs = ['app.log', 'app.log.old'].map((f) => path.join(app.dataDir, f)).filter((f) => fs.existsSync(f));
  assert.ok(logs.length >= 1);
  for (const f of logs) assert.ok(!fs.readFileSync(f).includes(PASSWORD), `${f} holds the password`);

  // The data folder (the browser profile in it too), the output folder and the home folder.
  const files = fs.readdirSync(app.folder, { recursive: true }).map((f) => path.join(app.folder, f));
  const holding = files.filter((f) => {
    try { return fs.statSync(f).isFile() && fs.readFileSync(f).includes(PASSWORD); } catch { return false; }
  });
  assert.deepEqual(holding, []);
  assert.ok(fs.existsSync(path.join(app.dataDir, 'portal-accounts.dat')));

  // Chromium's own password store (only obfuscated on Linux) is never offered the login: its save
  // offer is off in the profile, as the browser itself left the profile at the end.
  const prefs = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'browser', 'Default', 'Preferences'), 'utf8'));
  assert.equal(prefs.credentials_enable_service, false);
  assert.equal(prefs.profile.password_manager_enabled, false);
});
