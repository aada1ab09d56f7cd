// Shared set-up of the browser tests: the built page script in headless
// Chromium, a fixture portal and a non-portal site on 127.0.0.1, and a
// stand-in host that records what pages post through __appPost.
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after, afterEach } from 'node:test';
import { chromium } from 'playwright-core';
import { buildSync } from 'esbuild';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(repoRoot, process.env.FORMIQA_BUILD || 'build');
const scriptPath = path.join(buildDir, 'page-script.js');

export const pageScript = fs.readFileSync(scriptPath, 'utf8');
// Its helper in the page's own world (the page's APEX items and requests). Here both run in the
// page's world: the tests reach the page script's functions directly.
const pageWorldScript = fs.readFileSync(path.join(path.dirname(scriptPath), 'page-world.js'), 'utf8');

// A page script of the test's own, bundled as the build bundles web/page/ (CMakeLists.txt): entry
// is a module's text that imports what the test reaches from the modules ('./panel.js') and puts it
// on a global only the test reads; `import './start.js';` first runs the whole page script too.
export function bundledScript(entry) {
  const built = buildSync({
    stdin: { contents: entry, resolveDir: path.join(repoRoot, 'web/page'), sourcefile: 'test-entry.js' },
    bundle: true,
    format: 'iife',
    target: 'chrome100',
    banner: { js: "'use strict';" },
    write: false,
    logLevel: 'silent',
  });
  return built.outputFiles[0].text.replaceAll('@DEFAULT_PORTAL_HOST@', defaultPortalHost());
}

// The real portal's host, as the build fills it in.
function defaultPortalHost() {
  const cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  return cache.match(/^FORMIQA_DEFAULT_PORTAL_HOST:STRING=(.*)$/m)[1];
}

// A site on 127.0.0.1 serving HTML fixtures registered by path (query ignored).
// A fixture may instead be a function (req, res) that answers the request itself.
async function startSite() {
  const pages = new Map();
  const server = http.createServer((req, res) => {
    const html = pages.get(new URL(req.url, 'http://x').pathname);
    if (typeof html === 'function') return html(req, res);
    res.writeHead(html === undefined ? 404 : 200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(html === undefined ? 'not found' : html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const host = '127.0.0.1:' + server.address().port;
  return {
    host,
    // Serves html (or a handler's answers) at the path of pathAndQuery; answers the page's full URL.
    page(pathAndQuery, html) {
      const url = 'http://' + host + pathAndQuery;
      pages.set(new URL(url).pathname, html);
      return url;
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The host's side of the bridge, as far as the tests need it.
class HostStandIn {
  constructor(page) {
    this.page = page;
    this.posts = [];   // {msg, main}: every message, and whether the main frame sent it
    this.waiters = [];
  }

  record(frame, text) {
    this.posts.push({ msg: JSON.parse(text), main: frame === this.page.mainFrame() });
    this.waiters = this.waiters.filter((w) => !w());
  }

  // Messages of kind t (all but the settle marks when t is missing) from the main frame.
  sent(t) {
    const wanted = (m) => (t ? m.t === t : m.t !== 'mark');
    return this.posts.filter((p) => p.main && wanted(p.msg)).map((p) => p.msg);
  }

  // The first main-frame message of kind t that passes test, once it arrives.
  waitFor(t, test = () => true, ms = 5000) {
    const find = () => this.sent(t).find(test);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no "' + t + '" message within ' + ms + ' ms')), ms);
      const check = () => {
        const m = find();
        if (m) { clearTimeout(timer); resolve(m); }
        return !!m;
      };
      if (!check()) this.waiters.push(check);
    });
  }

  // Resolves once every message the page posted before now has been recorded.
  async settle() {
    const mark = 'settle-' + Math.random();
    await this.page.evaluate((m) => window.__appPost(JSON.stringify({ t: 'mark', m })), mark);
    await this.waitFor('mark', (m) => m.m === mark);
  }

  // Answers a call the way the host does: a script text run in the page.
  answer(id, ok, value) {
    const text = ok
      ? `window.__appRecv&&window.__appRecv({t:'resolve',id:${id},ok:true,v:${JSON.stringify(value)}})`
      : `window.__appRecv&&window.__appRecv({t:'resolve',id:${id},ok:false,e:${JSON.stringify(value)}})`;
    return this.page.evaluate(text);
  }

  pushState(snapshot) {
    return this.page.evaluate(`window.__appRecv&&window.__appRecv({t:'state',s:${JSON.stringify(snapshot)}})`);
  }
}

// Registers the suite's hooks. env.portal and env.other are the two sites;
// env.open(url, {script, portalOrigin}) opens a page in a fresh context with the
// page script, its portal origin set to the portal site's (or portalOrigin).
// White space runs as one space: the page's line breaks around a left-out part may differ.
let lastStepId = 0;

// Hands step `name` to the page script's dispatcher; answers the step's id.
export async function startStep(page, name, arg) {
  const id = ++lastStepId;
  await page.evaluate(([i, n, a]) => window.__FORMIQA.run(i, n, a), [id, name, arg]);
  return id;
}

// The value of step `name` run in the page; a step that fails fails the test.
export async function runStep(page, host, name, arg, ms = 10000) {
  const id = await startStep(page, name, arg);
  const m = await host.waitFor('step', (s) => s.id === id, ms);
  assert.equal(m.ok, true, `${name} failed: ${m.e}`);
  return m.v;
}

export const squash = (text) => text.replace(/\s+/g, ' ').trim();

// The text of the page as the clerk sees it with the side panel closed (squashed): what the
// steps read as the portal's text.
export async function portalTextOf(page) {
  return squash(await page.evaluate(() => {
    const panel = document.getElementById('formiqa-panel');
    const display = panel ? panel.style.display : '';
    if (panel) panel.style.display = 'none';
    const text = document.body.innerText;
    if (panel) panel.style.display = display;
    return text;
  }));
}

export function browserSuite() {
  const env = {};
  let contexts = [];
  before(async () => {
    env.portal = await startSite();
    env.other = await startSite();
    env.browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
    });
  });
  afterEach(async () => {
    await Promise.all(contexts.map((c) => c.close()));
    contexts = [];
  });
  after(async () => {
    if (env.browser) await env.browser.close();
    if (env.portal) await env.portal.close();
    if (env.other) await env.other.close();
  });

  env.open = async (url, options = {}) => {
    const context = await env.browser.newContext();
    contexts.push(context);
    const portalOrigin = options.portalOrigin || 'http://' + env.portal.host;
    const script = (options.script || pageScript).replace('__PORTAL_ORIGIN__', portalOrigin);
    await context.addInitScript({ content: pageWorldScript.replace('__PORTAL_ORIGIN__', portalOrigin) });
    await context.addInitScript({ content: script });
    const page = await context.newPage();
    const host = new HostStandIn(page);
    await page.exposeBinding('__appPost', ({ frame }, text) => host.record(frame, text));
    if (url) await page.goto(url);
    return { context, page, host };
  };
  return env;
}
