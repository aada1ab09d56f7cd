// A page whose renderer crashes (Page.crash) is loaded again and the run goes on; the browser
// process dying ends Formiqa, and the next start carries the job on from the row it was at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until, processTree, cmdline, HOME_URL } from './harness.mjs';
import { ISSUE_HEAD, issueRow, writeBook, readBook } from './sheets.mjs';

let portal;
let app;

before(async () => {
  portal = await startPortal(['--lookup-ms', '300', '--slow-date-ms', '600']);
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

const state = () => app.state();
const createdOf = async () => (await portal.admin('/admin/state', 'GET')).created;

// Crashes the renderer of the window's page. The command gets no answer: the renderer is gone.
async function crashPage() {
  const session = await app.page.context().newCDPSession(app.page);
  session.send('Page.crash').catch(() => {});
}

// Holds the window's page at the portal's lookup of `contract`: a pause in the first keydown listener
// that sees it typed, so inside the fill, before its wait and before Create, however slow the
// machine. Resolves with the session once held there; every other keydown goes on at once.
async function holdAtContract(contract) {
  const session = await app.page.context().newCDPSession(app.page);
  await session.send('Debugger.enable');
  await session.send('DOMDebugger.setEventListenerBreakpoint', { eventName: 'keydown' });
  let held = false;
  return new Promise((resolve, reject) => {
    setTimeout(() => reject(new Error(`${contract} was not typed within 60 s`)), 60000).unref();
    session.on('Debugger.paused', async () => {
      const typed = await session.send('Runtime.evaluate', {
        expression: "document.getElementById('P419_TOS_NO')?.value",
      }).then(({ result }) => result.value, () => '');
      if (!held && typed === contract) {
        held = true;
        resolve(session);
      } else {
        session.send('Debugger.resume').catch(() => {});
      }
    });
  });
}

// The window's page as the driver sees it after a crash: the page object of the crashed renderer
// is dropped, so the driver attaches afresh.
async function reattach() {
  await app.reconnect();
  await app.world.ready();
}

async function startIssueJob(contracts, config) {
  app = await startFormiqa(portal.url);
  fs.mkdirSync(app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify({ filler: config }));
  const book = path.join(app.folder, 'crash issue.xlsx');
  await writeBook(book, ISSUE_HEAD, contracts.map((c, i) => issueRow(i + 1, c)));
  assert.equal(await app.call('loadRows', { rows: await readBook(book, ISSUE_HEAD.length), src: 'crash issue.xlsx' }), true);
  await openIssueForm();
}

// The EXP Issue tool's way to the portal, signing in when asked, then the form of the session.
async function openIssueForm() {
  await app.send('openTool', { tool: 'issue' });
  await until('a portal page', async () => (await state()).page.portal, 30000);
  if ((await state()).page.isLogin) await signIn(app.page);
  const session = await until('the session', async () => (await state()).page.session);
  await app.page.goto(`${portal.origin}/ords/f?p=112:419:${session}`);
  await until('the form', async () => { const s = await state(); return s.page.hasForm && s.formUrl; });
}

// The end of the one run of this Formiqa: its closing line said, so a run not yet begun does not
// count as ended.
function runEnded() {
  return until('the run to end', async () => {
    const s = await state().catch(() => null);
    return s && s.running === '' && s.logs.some((l) => l.msg.startsWith('Finished:')) && s;
  }, 120000);
}

test('a crashed home page is loaded again and answers the host', async () => {
  app = await startFormiqa(portal.url);
  await crashPage();
  await until('the crash in the log', () => app.logText().includes('the page crashed; loading it again'), 15000);
  await reattach();
  assert.ok(app.page.url().startsWith(HOME_URL));
  const s = await state();
  assert.equal(s.view, 'home');
  assert.ok(s.logs.some((l) => l.lvl === 'error' && l.msg === 'The page crashed — loading it again'));
  await app.stop();
  app = undefined;
});

test('the portal page crashing while a row is filled: the row is tried again and the run goes on', async () => {
  const contracts = ['LC-701', 'LC-702', 'LC-703'];
  await startIssueJob(contracts, { contract_wait: 2200, result_wait: 8000, row_gap: 50 });
  const held = holdAtContract('LC-702');
  await app.send('issueStart');
  // Row 2's contract typed: the fill is under way, held before Create.
  const session = await held;
  session.send('Page.crash').catch(() => {});
  await until('the crash in the log', () => app.logText().includes('the page crashed; loading it again'), 15000);
  await reattach();

  const end = await runEnded();
  assert.deepEqual(end.issue.rows.map((r) => r.st), ['done', 'done', 'done'],
    end.logs.map((l) => l.msg).join('\n'));
  const created = await createdOf();
  for (const contract of contracts) assert.equal(created.filter((e) => e.contract === contract).length, 1, contract);
  const messages = end.logs.map((l) => l.msg);
  assert.ok(messages.includes('The page crashed — loading it again'));
  assert.ok(messages.includes('Row 2: Page changed while filling — retrying'), messages.join('\n'));
  await app.stop();
  app = undefined;
});

test('the browser process dying ends Formiqa; the next start goes on from the row it was at', async () => {
  const contracts = ['LC-711', 'LC-712', 'LC-713'];
  await startIssueJob(contracts, { contract_wait: 2200, result_wait: 8000, row_gap: 50 });
  const held = holdAtContract('LC-712');
  await app.send('issueStart');
  await held; // row 2 being filled, held before Create

  const browserPid = processTree(app.child.pid).find((pid) =>
    cmdline(pid).includes('--remote-debugging-pipe') && !cmdline(pid).some((a) => a.startsWith('--type=')));
  assert.ok(browserPid, 'the browser process');
  process.kill(browserPid, 'SIGKILL');
  assert.equal(await app.exited, 0, 'Formiqa ends cleanly');
  assert.match(app.logText(), /=== Formiqa end: the browser has closed ===\n$/);
  await app.browser.close().catch(() => {});

  app = await startFormiqa(portal.url, {}, app.folder);
  let s = await state();
  assert.equal(s.running, '');
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', '', '']);
  await openIssueForm();
  await app.send('issueStart');
  s = await runEnded();
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done', 'done'],
    s.logs.map((l) => l.msg).join('\n'));
  const created = await createdOf();
  // Row 2 was being filled, not created, when the browser died.
  for (const contract of contracts) assert.equal(created.filter((e) => e.contract === contract).length, 1, contract);
  await app.stop();
  app = undefined;
});
