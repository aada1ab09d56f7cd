// Formiqa's own questions: the browser's confirm box, their text told to the host first, so that
// the host leaves the box to the clerk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, bundledScript } from './harness.mjs';

const env = browserSuite();

for (const answer of ['accept', 'dismiss']) {
  test(`askUser tells the host its question, then shows the box: the clerk's ${answer} is its answer`, async () => {
    const portalPage = '<!doctype html><p>portal</p>';
    const { page, host } = await env.open(env.portal.page('/ords/ask', portalPage),
      { script: bundledScript("import './start.js';\nimport { askUser } from './dialogs.js';\nwindow.testAskUser = askUser;") });
    const shown = [];
    page.on('dialog', (d) => {
      shown.push({ type: d.type(), message: d.message() });
      return answer === 'accept' ? d.accept() : d.dismiss();
    });
    assert.equal(await page.evaluate(() => window.testAskUser('Save this login?')), answer === 'accept');
    assert.deepEqual(shown, [{ type: 'confirm', message: 'Save this login?' }]);
    await host.settle();
    assert.deepEqual(host.sent('ask'), [{ t: 'ask', msg: 'Save this login?' }]);
  });
}
