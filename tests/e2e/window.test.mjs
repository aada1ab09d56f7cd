// The window as the clerk sees it, on a real display (Xvfb): an app window, without a tab strip,
// an address bar or a toolbar the clerk could use to open pages Formiqa does not follow. Pictures
// of the whole screen go to build/test-output/screenshots/: the home page (app-window.png), and the
// side panel during an EXP Issue run (issue-run.png) and after it (issue-run-ended.png).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, openIssueForm, until, screenshotDir, startDisplay, screenshotOf } from './harness.mjs';
import { ISSUE_HEAD, issueRow, writeBook, readBook } from './sheets.mjs';

let xvfb;
let display;
let portal;
let app;

before(async () => {
  ({ child: xvfb, display } = await startDisplay());
  portal = await startPortal(['--lookup-ms', '300']);
  app = await startFormiqa(portal.url, { FORMIQA_HEADLESS: '0', DISPLAY: display });
  fs.mkdirSync(app.dataDir, { recursive: true });
  // The portal's slowest date box is built 2 s after the form loads.
  fs.writeFileSync(path.join(app.dataDir, 'config.json'),
    JSON.stringify({ filler: { contract_wait: 2200, result_wait: 8000, row_gap: 300 } }));
});

after(async () => {
  await app?.stop();
  portal?.stop();
  xvfb?.kill();
});

test('the window is an app window: its frame is all that is outside the page', async (t) => {
  const file = path.join(screenshotDir, 'app-window.png');
  screenshotOf(display, file);
  t.diagnostic(`screenshot: ${file}`);
  assert.ok(fs.statSync(file).size > 1000, 'a picture of the screen');
  const [outer, inner, title] = await app.page.evaluate(() => [window.outerHeight, window.innerHeight, document.title]);
  assert.equal(title, 'Formiqa');
  // A browser window adds a tab strip and a toolbar with the address bar, some 80 px; the app
  // window its title bar only (none without a window manager). Run as root, Chromium also shows its
  // warning bar about --no-sandbox, some 56 px.
  const warningBar = process.getuid() === 0 ? 60 : 0;
  assert.ok(outer - inner < 40 + warningBar, `${outer - inner} px above the page: a tab strip or toolbar is shown`);
});

test('the side panel during an EXP Issue run and after it', async (t) => {
  await openIssueForm(app, portal);
  const file = path.join(app.folder, 'December book.xlsx');
  const rows = [1, 2, 3, 4].map((n) => issueRow(n, `LC-100${n}`));
  await writeBook(file, ISSUE_HEAD, rows);
  assert.equal(await app.call('loadRows', { rows: await readBook(file, ISSUE_HEAD.length), src: 'December book.xlsx' }), true);

  await app.startRun('issueStart', {}, 'issue');
  await until('two rows created', async () => (await app.state()).issue.rows.filter((r) => r.st === 'done').length >= 2,
    60000);
  await app.page.waitForSelector('#formiqa-panel', { state: 'visible' });
  const during = path.join(screenshotDir, 'issue-run.png');
  screenshotOf(display, during);
  t.diagnostic(`screenshot: ${during}`);

  const s = await app.runEnded(60000);
  assert.deepEqual(s.issue.rows.map((r) => r.st), ['done', 'done', 'done', 'done']);
  await app.page.waitForSelector('#formiqa-panel', { state: 'visible' });
  const ended = path.join(screenshotDir, 'issue-run-ended.png');
  screenshotOf(display, ended);
  t.diagnostic(`screenshot: ${ended}`);
  for (const picture of [during, ended]) assert.ok(fs.statSync(picture).size > 1000, `a picture in ${picture}`);
});
