// The window as the clerk sees it, on a real display (Xvfb): an app window, without a tab strip,
// an address bar or a toolbar the clerk could use to open pages Formiqa does not follow. A picture
// of the whole screen goes to build/test-output/screenshots/app-window.png.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, screenshotDir } from './harness.mjs';

let xvfb;
let display;
let portal;
let app;

// Xvfb on the first free display number, which it writes to descriptor 3 once it accepts clients.
function startDisplay() {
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

// The whole screen as a PNG file.
function screenshot(file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('sh', ['-c', 'xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$0"', file],
    { env: { ...process.env, DISPLAY: display } });
}

before(async () => {
  ({ child: xvfb, display } = await startDisplay());
  portal = await startPortal();
  app = await startFormiqa(portal.url, { FORMIQA_HEADLESS: '0', DISPLAY: display });
});

after(async () => {
  await app?.stop();
  portal?.stop();
  xvfb?.kill();
});

test('the window is an app window: its frame is all that is outside the page', async (t) => {
  const file = path.join(screenshotDir, 'app-window.png');
  screenshot(file);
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
