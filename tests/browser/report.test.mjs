// Page reports, the portal test, and where the script stays out (frames, second runs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, pageScript } from './harness.mjs';

const env = browserSuite();

// Waits until the page has loaded and every message it posted so far has arrived.
async function loaded(page, host) {
  await page.waitForLoadState('load');
  await host.settle();
}

const reports = [
  {
    name: 'EXP Issue form with its session field',
    path: '/ords/f?p=112:419:999',
    html: '<title>EXP Issue</title><input type="hidden" id="pInstance" value="555"><input id="P419_TOS_NO">',
    want: { hasForm: true, hasDup: false, isLogin: false, session: '555', title: 'EXP Issue' },
  },
  {
    name: 'Duplicate Reporting page',
    path: '/ords/dup',
    html: '<title>Duplicate</title><input id="P3_ADSCODE2">',
    want: { hasForm: false, hasDup: true, isLogin: false, session: '', title: 'Duplicate' },
  },
  {
    name: 'login page',
    path: '/ords/f?p=112:101:0',
    html: '<title>Login</title><form><input name="u"><input type="PASSWORD" name="p"></form>',
    want: { hasForm: false, hasDup: false, isLogin: true, session: '0', title: 'Login' },
  },
  {
    name: 'session from the URL without pInstance',
    path: '/ords/f?p=112:419:12345::NO',
    html: '<p>no session field</p>',
    want: { hasForm: false, hasDup: false, isLogin: false, session: '12345', title: '' },
  },
  {
    name: 'empty pInstance falls back to the URL',
    path: '/ords/empty?p=1&f?p=112:1:777',
    html: '<input type="hidden" id="pInstance" value="">',
    want: { hasForm: false, hasDup: false, isLogin: false, session: '777', title: '' },
  },
  {
    name: 'URL with only application and page',
    path: '/ords/short?f?p=112:419',
    html: '<p>x</p>',
    want: { hasForm: false, hasDup: false, isLogin: false, session: '', title: '' },
  },
];

for (const c of reports) {
  test(`one page report with every key: ${c.name}`, async () => {
    const url = env.portal.page(c.path, '<!doctype html>' + c.html);
    const { page, host } = await env.open(url);
    await loaded(page, host);
    assert.deepEqual(host.sent('ready'), [{ t: 'ready', url, portal: true, ...c.want }]);
  });
}

test('the dispatcher exists before the portal scripts run, and the dialog boxes stay the browser\'s own', async () => {
  const html = '<!doctype html><script>window.seen = [typeof window.__FORMIQA.run, window.alert.toString().includes("[native code]")];</script>';
  const { page } = await env.open(env.portal.page('/ords/early', html));
  assert.deepEqual(await page.evaluate(() => window.seen), ['function', true]);
});

test('a non-portal page reports only its address and gets no portal features', async () => {
  // Same host name as the portal, another port: not the portal.
  const url = env.other.page('/site', '<!doctype html><title>Other</title><input type="password"><input id="P419_TOS_NO">');
  const { page, host } = await env.open(url);
  await loaded(page, host);
  assert.deepEqual(host.sent(), [{ t: 'ready', url, portal: false }]);
  assert.deepEqual(await page.evaluate(() => [
    typeof window.__FORMIQA, typeof window.app, window.alert.toString().includes('[native code]'),
  ]), ['undefined', 'function', true]);
});

const hosts = [
  { url: 'https://Sub.EXP.bb.org.bd/ords/f?p=112:1:42', portal: true },
  { url: 'https://exp.bb.org.bd/ords/f?p=112:1:43', portal: true },
  { url: 'https://notexp.bb.org.bd/', portal: false },
  // plain http at the real portal's name: whoever answers on the network
  { url: 'http://exp.bb.org.bd/ords/f?p=112:1:44', portal: false },
  { url: 'http://sub.exp.bb.org.bd/ords/f?p=112:1:45', portal: false },
  { url: 'https://exp.bb.org.bd.example.test/', portal: false },
];

for (const c of hosts) {
  test(`${new URL(c.url).origin} ${c.portal ? 'is' : 'is not'} the portal`, async () => {
    const { page, host } = await env.open(null);
    await page.context().route(c.url.split('/').slice(0, 3).join('/') + '/**', (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><p>remote</p>' }));
    await page.goto(c.url);
    await loaded(page, host);
    const ready = host.sent('ready');
    assert.equal(ready.length, 1);
    assert.equal(ready[0].portal, c.portal);
    assert.equal(await page.evaluate(() => typeof window.__FORMIQA), c.portal ? 'object' : 'undefined');
  });
}

test('the configured portal origin matches without regard to case', async () => {
  const port = env.portal.host.split(':')[1];
  const url = env.portal.page('/ords/case', '<!doctype html><p>x</p>').replace('127.0.0.1', 'localhost');
  const { page, host } = await env.open(url, { portalOrigin: 'http://LocalHost:' + port });
  await loaded(page, host);
  assert.deepEqual(host.sent('ready').map((m) => m.portal), [true]);
});

test('a frame inside a portal page is left alone', async () => {
  const inner = env.portal.page('/ords/inner', '<!doctype html><title>inner</title><input type="password">');
  const outer = env.portal.page('/ords/outer', `<!doctype html><title>outer</title><iframe src="${inner}"></iframe>`);
  const { page, host } = await env.open(outer);
  await loaded(page, host);
  const frame = page.frames().find((f) => f.url() === inner);
  assert.ok(frame, 'the inner frame loaded');
  assert.deepEqual(host.posts.filter((p) => !p.main), [], 'nothing posted from the frame');
  assert.deepEqual(host.sent('ready').map((m) => m.title), ['outer']);
  assert.deepEqual(await frame.evaluate(() => [
    typeof window.__FORMIQA_LOADED__, typeof window.__FORMIQA, typeof window.app,
    window.alert.toString().includes('[native code]'),
  ]), ['undefined', 'undefined', 'undefined', true]);
});

test('a second run in the same document does nothing', async () => {
  const { page, host } = await env.open(env.portal.page('/ords/twice', '<!doctype html><p>x</p>'));
  await loaded(page, host);
  const script = pageScript.replace('__PORTAL_ORIGIN__', 'http://' + env.portal.host);
  const same = await page.evaluate((text) => {
    const before = [window.app, window.__appRecv, window.__FORMIQA, window.alert, window.confirm];
    (0, eval)(text);
    const now = [window.app, window.__appRecv, window.__FORMIQA, window.alert, window.confirm];
    return before.every((f, i) => f === now[i]);
  }, script);
  assert.ok(same, 'the page globals are untouched');
  await host.settle();
  assert.equal(host.sent('ready').length, 1);
  assert.equal(host.sent('call').length, 1, 'only the first run asked for the state');
});
