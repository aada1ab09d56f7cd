// The portal's alert and confirm boxes: texts to the host, automatic mode, askUser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, scriptWith } from './harness.mjs';

const env = browserSuite();

// The portal keeps references to the dialog functions while it loads.
const portalPage = '<!doctype html><script>window.kept = { alert: window.alert, confirm: window.confirm };</script><p>portal</p>';

// Opens the portal page with formiqa_auto set to flag (none when null), kept across a navigation.
async function openWithMode(flag, options) {
  const opened = await env.open(env.portal.page('/ords/dialogs', portalPage), options);
  if (flag !== null) {
    await opened.page.evaluate((f) => sessionStorage.setItem('formiqa_auto', f), flag);
    await opened.page.reload();
  }
  return opened;
}

// Records the boxes the browser shows and answers them as the clerk would.
function clerk(page, answer) {
  const shown = [];
  page.on('dialog', (d) => {
    shown.push({ type: d.type(), message: d.message() });
    return answer === 'accept' ? d.accept() : d.dismiss();
  });
  return shown;
}

const cases = [
  { fn: 'alert', flag: null, clerk: 'accept', result: undefined, shown: true },
  { fn: 'alert', flag: '1', clerk: 'accept', result: undefined, shown: false },
  { fn: 'confirm', flag: null, clerk: 'accept', result: true, shown: true },
  { fn: 'confirm', flag: null, clerk: 'dismiss', result: false, shown: true },
  { fn: 'confirm', flag: '1', clerk: 'dismiss', result: true, shown: false },
  { fn: 'confirm', flag: 'yes', clerk: 'dismiss', result: false, shown: true },
];

for (const c of cases) {
  const mode = c.flag === null ? 'no flag' : `formiqa_auto "${c.flag}"`;
  test(`${c.fn} with ${mode}, clerk would ${c.clerk}: text to the host, box ${c.shown ? 'shown' : 'not shown'}`, async () => {
    const { page, host } = await openWithMode(c.flag);
    const shown = clerk(page, c.clerk);
    const result = await page.evaluate((fn) => window.kept[fn]('EXP No 1234 created'), c.fn);
    assert.equal(result, c.result);
    assert.deepEqual(shown, c.shown ? [{ type: c.fn, message: 'EXP No 1234 created' }] : []);
    await host.waitFor('alert');
    assert.deepEqual(host.sent('alert'), [{ t: 'alert', msg: 'EXP No 1234 created' }]);
  });
}

test('askUser shows the browser box even in automatic mode and tells the host nothing', async () => {
  const { page, host } = await openWithMode('1', { script: scriptWith('window.testAskUser = askUser;') });
  const shown = clerk(page, 'dismiss');
  assert.equal(await page.evaluate(() => window.testAskUser('Save this login?')), false);
  assert.deepEqual(shown, [{ type: 'confirm', message: 'Save this login?' }]);
  await host.settle();
  assert.deepEqual(host.sent('alert'), []);
});
