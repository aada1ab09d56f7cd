// A portal login page that runs a hostile script of its own (the practice portal's --hostile-login):
// whatever the page's own scripts try, the saved password goes into no box until the clerk presses
// Fill, and then only into the login page the clerk pressed it on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPortal, startFormiqa, until } from './harness.mjs';

const PASSWORD = 'Hostile-test-pw!71';
let portal;
let app;

before(async () => {
  portal = await startPortal(['--password', PASSWORD, '--hostile-login']);
  app = await startFormiqa(portal.url);
  assert.equal(await app.call('acctAdd', { label: 'Demo Exporter', user: 'demo', pass: PASSWORD }), true);
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

// What the login page's own script managed, read in the page's own world.
const hostile = () => app.page.evaluate(() => window.__hostile);

test('the login page\'s own script gets no saved login typed in; the clerk\'s Fill still fills it', async () => {
  await app.send('openTool', { tool: 'issue' });
  await app.page.waitForSelector('#P101_PASSWORD');
  await app.page.waitForSelector('#formiqa-panel [data-a="acctLogin"]');
  const tried = await until('the hostile script\'s attempts', async () => {
    const h = await hostile();
    return h && h.done && h;
  });
  assert.ok(tried.clicks >= 10, 'it pressed Fill by script in every round');
  assert.deepEqual(tried.seen.filter((s) => s.phase === 'clicks'), [], 'Fill pressed by script typed nothing');
  assert.deepEqual(tried.bridge, { app: false, post: false }, 'the page\'s own world sees no way to the host');
  assert.deepEqual(tried.answers, [], 'no call of the page was answered');
  assert.deepEqual(tried.seen, []);
  assert.equal(await app.page.inputValue('#P101_PASSWORD'), '', 'no password typed in for the page\'s script');
  assert.equal(await app.page.inputValue('#P101_USERNAME'), '');
  assert.ok(!app.logText().includes('Login filled'), 'the host filled no login');

  await app.page.click('#formiqa-panel [data-a="acctLogin"]');
  await until('the clerk\'s Fill', async () => (await app.page.inputValue('#P101_PASSWORD')) === PASSWORD);
  assert.equal(await app.page.inputValue('#P101_USERNAME'), 'demo');
  await until('the fill in the log', async () => (await app.state()).logs.some((l) =>
    l.msg === 'Login filled for demo \u2014 click Login on the portal'));
});
