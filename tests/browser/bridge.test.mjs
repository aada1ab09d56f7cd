// The bridge between pages and host: window.app, window.__appRecv, window.onAppState.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, pageScript } from './harness.mjs';

const env = browserSuite();

const plainPage = '<!doctype html><title>t</title><p>page</p>';

test('the script carries the portal origin placeholder once and the default portal host', () => {
  assert.equal(pageScript.split('__PORTAL_ORIGIN__').length - 1, 1);
  assert.ok(!pageScript.includes('@DEFAULT_PORTAL_HOST@'), 'default portal host not filled in');
});

// On a portal page the script's own state call at start takes id 1.
for (const [kind, firstId] of [['portal', 2], ['other', 1]]) {
  test(`calls on a ${kind} page are numbered on from ${firstId}, with their args or {}`, async () => {
    const { page, host } = await env.open(env[kind].page('/calls', plainPage));
    await host.waitFor('ready');
    await page.evaluate(() => {
      window.app('issueStart', { count: 3 });
      window.app('boot');
      window.app('setTool', null);
    });
    await host.waitFor('call', (m) => m.name === 'setTool');
    assert.deepEqual(host.sent('call').filter((m) => m.name !== 'state'), [
      { t: 'call', id: firstId, name: 'issueStart', args: { count: 3 } },
      { t: 'call', id: firstId + 1, name: 'boot', args: {} },
      { t: 'call', id: firstId + 2, name: 'setTool', args: {} },
    ]);
  });
}

test('answers: value, host error text, unknown and repeated ids ignored', async () => {
  const { page, host } = await env.open(env.other.page('/answers', plainPage));
  await host.waitFor('ready');
  await page.evaluate(() => {
    window.results = {};
    const keep = (n, p) => p.then((v) => { window.results[n] = { v }; }, (e) => { window.results[n] = { e: e.message, isError: e instanceof Error }; });
    keep(1, window.app('dlSet', { text: 'x' }));
    keep(2, window.app('openIssuePage'));
    keep(3, window.app('stop'));
  });
  await host.waitFor('call', (m) => m.id === 3);
  await host.answer(99, true, 'stray');
  await host.answer(1, true, { n: 2, bad: [] });
  await host.answer(1, false, 'late repeat');
  await host.answer(2, false, 'Log in to the portal first');
  const results = await page.evaluate(() => window.results);
  assert.deepEqual(results, {
    1: { v: { n: 2, bad: [] } },
    2: { e: 'Log in to the portal first', isError: true },
  });
  await host.answer(3, true, true);
  assert.deepEqual(await page.evaluate(() => window.results[3]), { v: true });
});

test('a new document starts its call ids at 1 again', async () => {
  const { page, host } = await env.open(env.other.page('/reload', plainPage));
  await page.evaluate(() => { window.app('a'); window.app('b'); });
  await host.waitFor('call', (m) => m.id === 2);
  await page.reload();
  await page.evaluate(() => { window.app('after'); });
  const after = await host.waitFor('call', (m) => m.name === 'after');
  assert.equal(after.id, 1);
});

test('a call without a host, or with a failing one, is lost quietly', async () => {
  const { page } = await env.open(env.other.page('/nohost', plainPage));
  const outcome = await page.evaluate(async () => {
    const seen = [];
    window.__appPost = () => { throw new Error('host gone'); };
    seen.push(typeof window.app('x').then);
    delete window.__appPost;
    seen.push(typeof window.app('y').then);
    return seen;
  });
  assert.deepEqual(outcome, ['function', 'function']);
});

test('state reaches every handler in order; a throwing handler does not stop the rest', async () => {
  const { page, host } = await env.open(env.other.page('/state', plainPage));
  await host.waitFor('ready');
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.evaluate(() => {
    window.got = [];
    window.onAppState((s) => window.got.push(['first', s.n]));
    window.onAppState(() => { throw new Error('handler broke'); });
    window.onAppState((s) => window.got.push(['third', s.n]));
  });
  assert.deepEqual(await page.evaluate(() => window.got), [], 'no snapshot yet, no call');
  await host.pushState({ n: 1 });
  await host.pushState({ n: 2 });
  await page.evaluate(() => {
    window.__appRecv(null);
    window.__appRecv({ t: 'other', s: { n: 9 } });
  });
  assert.deepEqual(await page.evaluate(() => window.got), [
    ['first', 1], ['third', 1], ['first', 2], ['third', 2],
  ]);
  assert.ok(errors.some((e) => e.includes('handler broke')), 'handler error written to the console');
  const late = await page.evaluate(() => {
    const seen = [];
    window.onAppState((s) => seen.push(s.n));
    return seen;
  });
  assert.deepEqual(late, [2], 'a late handler gets the last snapshot at once');
});

test('on a portal page start asks for the state and hands it to the handlers', async () => {
  const html = '<!doctype html><script>window.got = []; window.onAppState((s) => window.got.push(s));</script><p>portal</p>';
  const { page, host } = await env.open(env.portal.page('/ords/start', html));
  const ready = await host.waitFor('ready');
  const call = await host.waitFor('call', (m) => m.name === 'state');
  assert.deepEqual(call, { t: 'call', id: 1, name: 'state', args: {} });
  assert.ok(host.sent().indexOf(ready) < host.sent().indexOf(call), 'report before the state call');
  await host.answer(1, true, { tool: 'issue' });
  await page.waitForFunction(() => window.got.length === 1);
  assert.deepEqual(await page.evaluate(() => window.got), [{ tool: 'issue' }]);
});

test('a failed state call at start is ignored', async () => {
  const { page, host } = await env.open(env.portal.page('/ords/start-fail', plainPage));
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await host.waitFor('call', (m) => m.name === 'state');
  await host.answer(1, false, 'Internal error: boom');
  await host.settle();
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  assert.deepEqual(pageErrors, []);
});
