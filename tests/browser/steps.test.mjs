// The step dispatcher window.__FORMIQA.run and the poll step.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, bundledScript, portalTextOf, squash } from './harness.mjs';

const env = browserSuite();

// Test steps added to the script's own library, so the real dispatcher runs them.
const withTestSteps = bundledScript(`
  import './start.js';
  import { steps } from './steps.js';
  steps.echo = function (arg) { return arg; };
  steps.later = function (arg) { return new Promise(function (r) { setTimeout(function () { r({ got: arg.n }); }, 20); }); };
  steps.throwsError = function () { throw new Error('field gone'); };
  steps.throwsValue = function () { throw 42; };
  steps.rejects = function () { return Promise.reject(new Error('late failure')); };
  steps.nothing = function () {};
  steps.marks = function () { window.stepRan = true; return 'ran'; };
`);

async function runStep(page, host, id, name, arg) {
  await page.evaluate(([i, n, a]) => window.__FORMIQA.run(i, n, a), [id, name, arg]);
  return host.waitFor('step', (m) => m.id === id);
}

const outcomes = [
  { name: 'echo', arg: { a: [1, 'x'] }, want: { ok: true, v: { a: [1, 'x'] } } },
  { name: 'echo', arg: null, want: { ok: true, v: {} } },
  { name: 'later', arg: { n: 7 }, want: { ok: true, v: { got: 7 } } },
  { name: 'nothing', arg: {}, want: { ok: true } },
  { name: 'throwsError', arg: {}, want: { ok: false, e: 'field gone' } },
  { name: 'throwsValue', arg: {}, want: { ok: false, e: '42' } },
  { name: 'rejects', arg: {}, want: { ok: false, e: 'late failure' } },
  { name: 'x', arg: {}, want: { ok: false, e: 'unknown step x' } },
  { name: 'toString', arg: {}, want: { ok: false, e: 'unknown step toString' } },
];

test('run posts each step outcome under the host id', async () => {
  const { page, host } = await env.open(env.portal.page('/ords/steps', '<!doctype html><p>x</p>'), { script: withTestSteps });
  await host.waitFor('ready');
  for (const [i, c] of outcomes.entries()) {
    const id = 100 + i;
    const m = await runStep(page, host, id, c.name, c.arg);
    assert.deepEqual(m, { t: 'step', id, ...c.want }, `${c.name}(${JSON.stringify(c.arg)})`);
  }
});

test('run returns before the step runs', async () => {
  const { page, host } = await env.open(env.portal.page('/ords/async', '<!doctype html><p>x</p>'), { script: withTestSteps });
  const ranAtOnce = await page.evaluate(() => {
    window.__FORMIQA.run(5, 'marks', {});
    return window.stepRan === true;
  });
  assert.equal(ranAtOnce, false);
  assert.deepEqual(await host.waitFor('step', (m) => m.id === 5), { t: 'step', id: 5, ok: true, v: 'ran' });
});

// A step that reaches a document the host has not heard from yet (the window moved on to a new
// page, still being parsed) runs nothing there and answers "page changed", as the host's own
// note of a new page would.
test('a step reaching a document still being parsed answers "page changed"', async () => {
  let finish;
  const url = env.portal.page('/ords/slow', (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.write('<!doctype html><p>first part</p>');
    finish = () => res.end('<p>last part</p>');
  });
  const { page, host } = await env.open(null, { script: withTestSteps });
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.__FORMIQA && document.readyState === 'loading');
  assert.deepEqual(await runStep(page, host, 8, 'marks', {}), { t: 'step', id: 8, ok: false, e: 'page changed', code: 'pageChanged' });
  assert.equal(await page.evaluate(() => window.stepRan), undefined);
  assert.deepEqual(host.sent('ready'), []);
  finish();
  await host.waitFor('ready');
  assert.deepEqual(await runStep(page, host, 9, 'marks', {}), { t: 'step', id: 9, ok: true, v: 'ran' });
});

const pollPages = [
  {
    name: 'portal messages outside the side panel, in page order',
    body: '<p>Contract 12</p><div id="APEX_SUCCESS_MESSAGE">  Saved  </div>' +
      '<div id="formiqa-panel"><div class="error">panel text</div></div>' +
      '<span class="t-Alert">Value required</span><span class="msg"> </span>',
    want: {
      err: 'Saved | Value required | ',
      messages: [{ text: 'Saved', success: true }, { text: 'Value required', success: false }],
    },
  },
  {
    name: 'only the success message',
    body: '<div id="APEX_SUCCESS_MESSAGE">EXP created</div>',
    want: { err: 'EXP created | ', messages: [{ text: 'EXP created', success: true }] },
  },
  {
    name: 'messages cut at 300 characters, the boxes whole',
    body: `<p class="error">${'a'.repeat(200)}</p><p class="error">${'b'.repeat(200)}</p>`,
    want: {
      err: ('a'.repeat(200) + ' | ' + 'b'.repeat(200)).slice(0, 300),
      messages: [{ text: 'a'.repeat(200), success: false }, { text: 'b'.repeat(200), success: false }],
    },
  },
  {
    name: 'a hidden message is still collected',
    body: '<p>Login</p><div id="lblMsgX" style="display:none">Session expired</div>',
    want: { err: 'Session expired | ', messages: [{ text: 'Session expired', success: false }] },
  },
  {
    name: 'a box inside one taken is part of it; the same text twice is one box',
    body: '<div id="APEX_ERROR_MESSAGE"><ul class="htmldbUlErr"><li class="htmldbStdErr">Unit is required</li></ul></div>' +
      '<span class="error">Notice</span><span class="alert">Notice</span>',
    want: {
      err: 'Unit is required | Notice | Notice | ',
      messages: [{ text: 'Unit is required', success: false }, { text: 'Notice', success: false }],
    },
  },
];

test('poll answers the page text, the portal messages and the loading state', async () => {
  for (const c of pollPages) {
    const { page, host } = await env.open(env.portal.page('/ords/poll', '<!doctype html><body>' + c.body + '</body>'));
    await page.waitForLoadState('load');
    const m = await runStep(page, host, 1, 'poll', null);
    assert.equal(squash(m.v.text), await portalTextOf(page), c.name);
    assert.deepEqual(m, { t: 'step', id: 1, ok: true, v: { text: m.v.text, ready: 'complete', leaving: false, ...c.want } },
      c.name);
  }
});

// Once the page has sent its form, what it still shows is no answer to it. (While the answer is
// on its way Chromium runs no step in the page at all: the step times out.) An answer that
// replaces nothing, here "204 No Content", leaves the page as it was, on its way out for good.
test('poll tells that the page has sent its form', async () => {
  let sent = 0;
  const answerUrl = env.portal.page('/ords/no-content', (req, res) => {
    sent += 1;
    res.writeHead(204);
    res.end();
  });
  const formUrl = env.portal.page('/ords/form-sent',
    `<!doctype html><body><div class="t-Alert">Notice</div><form id="f" method="post" action="${answerUrl}"></form></body>`);
  const { page, host } = await env.open(formUrl);
  await page.waitForLoadState('load');
  assert.equal((await runStep(page, host, 11, 'poll', {})).v.leaving, false);
  await page.evaluate(() => document.getElementById('f').submit());
  await until(() => sent === 1);
  const after = (await runStep(page, host, 12, 'poll', {})).v;
  assert.deepEqual([after.leaving, after.messages, page.url()], [true, [{ text: 'Notice', success: false }], formUrl]);
});

async function until(test, ms = 5000) {
  for (const deadline = Date.now() + ms; !test(); await new Promise((r) => setTimeout(r, 20))) {
    if (Date.now() > deadline) throw new Error('timed out');
  }
}

test('poll cuts the page text at 60,000 characters', async () => {
  const long = 'x'.repeat(59990) + 'ABCDEFGHIJKLMNOP';
  const { page, host } = await env.open(env.portal.page('/ords/long', `<!doctype html><body>${long}</body>`));
  await page.waitForLoadState('load');
  const m = await runStep(page, host, 2, 'poll', {});
  assert.equal(m.v.text, long.slice(0, 60000));
  assert.equal(m.v.err, '');
});

test('poll reads the text content when nothing is rendered', async () => {
  const { page, host } = await env.open(env.portal.page('/ords/hidden', '<!doctype html><body><div style="display:none">Only hidden</div></body>'));
  await page.waitForLoadState('load');
  // The side panel is rendered text of the body too; without it nothing is rendered.
  await page.waitForSelector('#formiqa-panel', { state: 'attached' });
  await page.evaluate(() => document.getElementById('formiqa-panel').remove());
  const m = await runStep(page, host, 3, 'poll', {});
  assert.equal(m.v.text, 'Only hidden');
});

// The page's own apex.item stands for any helper of the page's world: the saved password must never
// pass through one. The boxes hear the events a typing clerk's browser fires.
test('portalLogin types into the enabled box before the password box and the password box itself', async () => {
  const html = `<!doctype html><script>
    window.heard = [];
    window.apex = { item: (id) => ({ node: document.getElementById(id), setValue: (v) => heard.push(['setValue', id, v]) }) };
    </script><body>
    <input type="text" id="P102_BRANCH"><input type="text" id="P101_USERNAME" disabled>
    <input type="password" id="P101_PASSWORD"><button>Sign In</button>
    <script>
    for (const id of ['P102_BRANCH', 'P101_USERNAME', 'P101_PASSWORD'])
      for (const type of ['input', 'change'])
        document.getElementById(id).addEventListener(type, (e) => heard.push([type, id, e.target.value, e.bubbles]));
    </script></body>`;
  const { page, host } = await env.open(env.portal.page('/ords/login-fill', html));
  await host.waitFor('ready');
  const m = await runStep(page, host, 1, 'portalLogin', { user: 'demo', pass: 'pw "1\'' });
  assert.deepEqual(m, { t: 'step', id: 1, ok: true, v: true });
  assert.deepEqual(await page.evaluate(() => heard), [
    ['input', 'P102_BRANCH', 'demo', true], ['change', 'P102_BRANCH', 'demo', true],
    ['input', 'P101_PASSWORD', 'pw "1\'', true], ['change', 'P101_PASSWORD', 'pw "1\'', true],
  ]);
  assert.equal(await page.inputValue('#P101_USERNAME'), '', 'the disabled box is left alone');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'P101_PASSWORD');
});

test('portalLogin fails without a password box, or without an enabled user box before it', async () => {
  const cases = [
    { html: '<input type="text" id="u">', e: 'Login form not found' },
    { html: '<input type="password" id="p"><input type="text" id="u">', e: 'User name box not found' },
    { html: '<input type="text" id="u" disabled><input type="checkbox"><input type="password" id="p">', e: 'User name box not found' },
  ];
  for (const [i, c] of cases.entries()) {
    const { page, host } = await env.open(env.portal.page('/ords/login-bad-' + i, '<!doctype html><body>' + c.html + '</body>'));
    await host.waitFor('ready');
    const m = await runStep(page, host, 10 + i, 'portalLogin', { user: 'demo', pass: 'pw' });
    assert.deepEqual(m, { t: 'step', id: 10 + i, ok: false, e: c.e }, c.html);
    assert.deepEqual(await page.$$eval('input', (all) => all.map((el) => el.value).filter((v) => v && v !== 'on')), [], c.html);
  }
});
