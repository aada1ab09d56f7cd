// The side panel on a portal page, driven as a clerk drives it: what it draws from the host's
// snapshots, which host calls its presses make, and what a redraw keeps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserSuite, bundledScript } from './harness.mjs';

const env = browserSuite();
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const screenshotDir = path.resolve(repoRoot, process.env.FORMIQA_BUILD || 'build', 'test-output', 'screenshots');

const PORTAL_PAGE = '<!doctype html><title>EXP portal</title><body style="margin:0;font:14px sans-serif">' +
  '<div style="background:#2d4f73;color:#fff;padding:14px">Bangladesh Bank · EXP</div><p style="padding:14px">Portal page</p></body>';
const XSS = '<img src=x onerror="window.__ran=1">';

function snapshot(over = {}) {
  return {
    version: '1.4.0', view: 'portal', tool: '', running: '', stopping: false,
    page: { portal: true, hasForm: true, hasDup: true, isLogin: false, session: '7001' },
    formUrl: true, dupUrl: true, credPrompt: '', accts: [], logs: [],
    issue: null, dup: null, dl: { rows: [], done: 0 },
    ...over,
  };
}

function issueJob(n, idx = 0, rowOf = () => ({})) {
  const rows = Array.from({ length: n }, (_, i) => ({
    st: 'pending', exp: '', msg: '', lc: 'LC-' + (i + 1), inv: 'KTR2026' + (1000 + i), pdf: '', sl: String(i + 1), ...rowOf(i),
  }));
  return { src: 'November.xlsx', rows, idx, done: rows.filter((r) => r.st === 'done').length, pdf: true };
}

function dupJob(sts, idx = 0) {
  const rows = sts.map((st, i) => ({ key: `2859-${138582 + i}-2026`, st, msg: st === 'skip' ? 'not APPLY' : '' }));
  return { src: 'DUP.xlsx', rows, idx, done: sts.filter((s) => s === 'done').length };
}

const dlList = {
  rows: [
    { ad: '2859', serial: '138582', year: '2026', inv: 'KTR20261001', status: 'done', msg: 'EXP_138582_2026_KTR20261001.pdf' },
    { ad: '2859', serial: '138583', year: '2026', inv: '', status: 'running', msg: '' },
    { ad: '2859', serial: '138584', year: '2026', inv: '', status: 'pending', msg: '' },
  ],
  done: 1,
};

// A portal page with the panel drawn from `first` (the answer to the panel's state call).
async function openPanel(first, { url = '/ords/f', script } = {}) {
  const { page, host } = await env.open(env.portal.page(url, PORTAL_PAGE), { script });
  const call = await host.waitFor('call', (m) => m.name === 'state');
  await host.answer(call.id, true, first);
  await page.waitForSelector('#formiqa-panel #xp-body > *');
  return { page, host };
}

// The next call of `name` the page makes; answered with `value` (or refused with `error`).
async function expectCall(host, name, { value = true, error } = {}) {
  const call = await host.waitFor('call', (m) => m.name === name && !m.answered);
  call.answered = true;
  await host.answer(call.id, !error, error ?? value);
  return call.args;
}

async function calls(host) {
  await host.settle();
  return host.sent('call').filter((m) => m.name !== 'state').map((m) => ({ name: m.name, args: m.args }));
}

const bodyText = (page) => page.$eval('#xp-body', (b) => b.innerText);
const logLines = (page) => page.$$eval('#xp-log > div > div', (ds) => ds.map((d) => ({ cls: d.className, text: d.textContent })));
const shot = async (page, name) => {
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, name) });
};

test('the panel is built once, even when the script is run again', async () => {
  const { page } = await openPanel(snapshot(), { script: bundledScript("import './start.js';\nimport { buildPanel } from './panel.js';\nwindow.__buildAgain = buildPanel;") });
  await page.evaluate(() => window.__buildAgain());
  assert.equal(await page.$$eval('#formiqa-panel', (p) => p.length), 1);
  assert.equal(await page.$eval('#xp-ver', (v) => v.textContent), '1.4.0');
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).marginRight), '340px');
});

test('the host tool is adopted once, the running job always shows, a tab press shows at once', async () => {
  const { page, host } = await openPanel(snapshot({ tool: 'dup', dup: dupJob(['pending']) }));
  const tab = () => page.$eval('#xp-tabs .on', (b) => b.dataset.t);
  assert.equal(await tab(), 'dup');
  await host.pushState(snapshot({ tool: 'dl' }));
  assert.equal(await tab(), 'dup', 'a later tool from the host does not move the tab');
  await page.click('#xp-tabs [data-t="dl"]');
  assert.equal(await tab(), 'dl');
  assert.match(await bodyText(page), /Paste from Excel: AD Code/);
  assert.deepEqual(await expectCall(host, 'setTool'), { tool: 'dl' });
  await host.pushState(snapshot({ tool: 'dl', running: 'issue', issue: issueJob(3) }));
  assert.equal(await tab(), 'issue');
});

// Every loading, clearing, starting and navigating control of every tab while a duplicate run goes on.
test('while a job runs every tab disables its loading, clearing, starting and navigating controls; Stop stays', async () => {
  const running = snapshot({ running: 'dup', issue: issueJob(4, 1), dup: dupJob(['done', 'running', 'pending']), dl: dlList });
  const { page } = await openPanel(running);
  const blocked = ['loadPaste', 'prev', 'next', 'autoAll', 'issueTest', 'toDl', 'clear', 'dupPaste', 'dupPrev', 'dupNext',
    'dupAll', 'dupTest', 'dupClear', 'dlSet', 'dlStart', 'dlClear'];
  for (const t of ['dup', 'issue', 'dl']) {
    await page.click(`#xp-tabs [data-t="${t}"]`);
    const controls = await page.$$eval('#xp-body [data-a], #xp-body input[type=file]', (els) =>
      els.map((e) => ({ a: e.dataset.a || e.id, disabled: e.disabled })));
    for (const c of controls) {
      if (blocked.includes(c.a) || c.a === 'xp-file' || c.a === 'xp-dupfile') assert.equal(c.disabled, true, `${t}: ${c.a}`);
    }
    if (t === 'dup') assert.deepEqual(controls.filter((c) => c.a === 'stop'), [{ a: 'stop', disabled: false }]);
    else assert.ok(controls.some((c) => c.a !== 'stop' && blocked.includes(c.a)), `${t} shows its controls`);
  }
  await page.click('#xp-tabs [data-t="dup"]');
  await shot(page, 'panel-running-dup.png');
});

test('a snapshot that changes only the log keeps typed text, focus, the open paste section and the list scroll', async () => {
  const first = snapshot({ issue: issueJob(300, 0) });
  const { page, host } = await openPanel(first);
  await page.click('#xp-body summary');
  await page.fill('#xp-paste', 'Sl\tBuyer\n1\tAcme');
  await page.$eval('#xp-list', (l) => { l.scrollTop = 1500; });
  await page.$eval('#xp-body', (b) => { b.firstElementChild.dataset.kept = 'yes'; });
  const logs = [{ t: Date.UTC(2026, 11, 15, 9, 5, 7), lvl: 'info', msg: 'Row 3 done' }];
  await host.pushState({ ...first, logs });
  await page.waitForSelector('#xp-log > div > div');
  const seen = await page.evaluate(() => ({
    kept: document.querySelector('#xp-body').firstElementChild.dataset.kept,
    text: document.querySelector('#xp-paste').value,
    focus: document.activeElement.id,
    open: document.querySelector('#xp-body details').open,
    scroll: document.querySelector('#xp-list').scrollTop,
  }));
  assert.deepEqual(seen, { kept: 'yes', text: 'Sl\tBuyer\n1\tAcme', focus: 'xp-paste', open: true, scroll: 1500 });
});

test('a redraw of the body during a run keeps typed text and focus, and shows the running row', async () => {
  const rowsAt = (idx) => issueJob(300, idx, (i) => (i < idx ? { st: 'done', exp: '0002859-1385' + i + '-2026' } : i === idx ? { st: 'running' } : {}));
  const { page, host } = await openPanel(snapshot({ running: 'issue', issue: rowsAt(0), dl: dlList }));
  await page.click('#xp-tabs [data-t="dl"]');
  await page.fill('#xp-dltext', '2859\t1\t2026');
  await page.click('#xp-tabs [data-t="issue"]');
  await page.click('#xp-body summary');
  await page.fill('#xp-paste', 'typed');
  await page.$eval('#xp-list', (l) => { l.dataset.kept = 'yes'; });
  await host.pushState(snapshot({ running: 'issue', issue: rowsAt(250), dl: dlList }));
  assert.equal(await page.$eval('#xp-list', (l) => l.dataset.kept), 'yes', 'the list stays in the page');
  const seen = await page.evaluate(() => {
    const list = document.querySelector('#xp-list');
    const cur = list.querySelector('.cur');
    return {
      info: document.querySelector('#xp-body .xp-info').textContent,
      text: document.querySelector('#xp-paste').value,
      focus: document.activeElement.id,
      curText: cur.textContent,
      curShown: cur.offsetTop >= list.scrollTop && cur.offsetTop + cur.offsetHeight <= list.scrollTop + list.clientHeight,
    };
  });
  assert.deepEqual(seen, { info: 'November.xlsx — 300 rows · 250 EXP created', text: 'typed', focus: 'xp-paste', curText: '251Running…', curShown: true });
});

test('every text from the snapshot is shown as text and runs nothing', async () => {
  const issue = issueJob(2, 0, (i) => (i === 0 ? { st: 'failed', msg: XSS, lc: XSS } : { st: 'done', exp: XSS }));
  issue.src = XSS;
  const s = snapshot({
    page: { portal: true, isLogin: true, session: '1' }, credPrompt: XSS,
    accts: [{ i: 0, label: XSS, user: XSS }], logs: [{ t: 0, lvl: XSS, msg: XSS }], issue,
    dup: { src: XSS, rows: [{ key: XSS, st: 'failed', msg: XSS }], idx: 0, done: 0 },
    dl: { rows: [{ ad: '1', serial: '2', year: '2026', inv: XSS, status: 'failed', msg: XSS }], done: 0 },
  });
  const { page } = await openPanel(s);
  for (const t of ['issue', 'dup', 'dl']) {
    await page.click(`#xp-tabs [data-t="${t}"]`);
    assert.equal(await page.$$eval('#formiqa-panel img', (i) => i.length), 0, t);
    assert.ok((await page.$eval('#formiqa-panel', (p) => p.innerText)).includes(XSS), t);
  }
  assert.equal(await page.evaluate(() => window.__ran), undefined);
});

const issueLabels = [
  { row: { st: 'done', exp: '0002859-138585-2026' }, label: '0002859-138585-2026', cls: 'done' },
  { row: { st: 'done' }, label: 'Done', cls: 'done' },
  { row: { st: 'failed', msg: 'No EXP No after Create' }, label: 'No EXP No after Create', cls: 'failed' },
  { row: { st: 'unverified', msg: 'Maybe created' }, label: 'Maybe created', cls: 'unverified' },
  { row: { st: 'running', msg: 'old' }, label: 'Running…', cls: 'running' },
  { row: { st: 'pending', msg: 'Stopped (before Create)' }, label: 'Stopped (before Create)', cls: 'pending' },
  { row: { st: 'pending', lc: 'LC-77' }, label: 'LC-77', cls: 'pending' },
  { row: { st: 'skip', lc: '' }, label: '', cls: 'skip' },
];

test('row labels, colours, tooltips and the current row of the three lists', async () => {
  const issue = issueJob(issueLabels.length, 2, (i) => ({ lc: '', ...issueLabels[i].row }));
  issue.rows[0].pdf = 'EXP_138585_2026_KTR.pdf';
  const dup = dupJob(['done', 'failed', 'running', 'skip', 'pending']);
  dup.rows[1].msg = 'EXP not found';
  dup.idx = 1;
  const { page } = await openPanel(snapshot({ issue, dup, dl: dlList }));
  const rows = () => page.$$eval('#xp-list .xp-r', (rs) => rs.map((r) => ({
    cls: r.className.replace('xp-r ', ''), label: r.querySelector('.xp-lb').textContent, title: r.title,
    key: r.querySelector('.xp-k')?.textContent,
  })));
  const issueRows = await rows();
  issueLabels.forEach((c, i) => {
    assert.equal(issueRows[i].label, c.label, JSON.stringify(c.row));
    assert.equal(issueRows[i].cls, c.cls + (i === 2 ? ' cur' : ''));
  });
  assert.equal(issueRows[0].title, ' · KTR20261000 · PDF: EXP_138585_2026_KTR.pdf');
  assert.match(await bodyText(page), /Row 3 of 8/);
  await page.click('#xp-tabs [data-t="dup"]');
  assert.deepEqual((await rows()).map((r) => [r.cls, r.key, r.label]), [
    ['done', '2859-138582-2026', 'Saved'], ['failed cur', '2859-138583-2026', 'EXP not found'],
    ['running', '2859-138584-2026', 'Running…'], ['skip', '2859-138585-2026', 'Skipped (not APPLY)'],
    ['pending', '2859-138586-2026', 'Pending'],
  ]);
  await page.click('#xp-tabs [data-t="dl"]');
  assert.deepEqual((await rows()).map((r) => [r.cls, r.key, r.label]), [
    ['done', '2859 · 138582/2026 · KTR20261001', 'EXP_138582_2026_KTR20261001.pdf'],
    ['running cur', '2859 · 138583/2026', 'Downloading…'], ['pending', '2859 · 138584/2026', 'Pending'],
  ]);
  assert.match(await bodyText(page), /3 EXP · 1 downloaded · file name: EXP_serial_year_InvoiceNo\.pdf/);
});

test('Start asks first: Yes starts from the current row, No sends nothing', async () => {
  const { page, host } = await openPanel(snapshot({ issue: issueJob(5, 1), dup: dupJob(['done', 'pending', 'skip', 'failed', 'pending'], 1) }));
  const questions = [];
  let answer = false;
  page.on('dialog', (d) => { questions.push(d.message()); return answer ? d.accept() : d.dismiss(); });
  await page.click('[data-a="autoAll"]');
  assert.deepEqual(await calls(host), []);
  answer = true;
  await page.click('[data-a="autoAll"]');
  assert.deepEqual(await expectCall(host, 'issueStart'), { count: 0 });
  await page.click('#xp-tabs [data-t="dup"]');
  await page.click('[data-a="dupAll"]');
  assert.deepEqual(await expectCall(host, 'dupStart'), { count: 0 });
  assert.deepEqual(questions, ['Create EXP for 4 row(s) starting from row 2?', 'Create EXP for 4 row(s) starting from row 2?',
    'Submit Duplicate Reporting for 3 EXP?']);
});

test('an unverified row waits for the clerk: Start tells how many are skipped, the row runs again only once confirmed', async () => {
  const unverified = { st: 'unverified', msg: 'Create was pressed; the outcome was not seen — check the portal' };
  const issue = issueJob(5, 1, (i) => (i === 2 || i === 4 ? unverified : {}));
  const { page, host } = await openPanel(snapshot({ issue }));
  const questions = [];
  let answer = false;
  page.on('dialog', (d) => { questions.push(d.message()); return answer ? d.accept() : d.dismiss(); });
  const releases = await page.$$eval('#xp-list [data-a="release"]', (bs) => bs.map((b) => [b.dataset.i, b.textContent]));
  assert.deepEqual(releases, [['2', 'Not created — run again'], ['4', 'Not created — run again']]);

  await page.click('[data-a="autoAll"]');
  await page.click('#xp-list [data-a="release"][data-i="2"]');
  assert.deepEqual(await calls(host), []);
  answer = true;
  await page.click('#xp-list [data-a="release"][data-i="2"]');
  assert.deepEqual(await expectCall(host, 'issueRelease'), { i: 2 });
  const releaseQuestion = 'Row 3 (contract LC-3): Create was pressed, but its outcome was not seen.\n\nRun it again ' +
    'only if the portal shows no EXP for this contract. Mark it as not created?';
  assert.deepEqual(questions, [
    'Create EXP for 4 row(s) starting from row 2?\n\n2 unverified row(s) will be skipped: Create was pressed for them ' +
      'and the outcome was not seen. Check them on the portal.',
    releaseQuestion, releaseQuestion,
  ]);

  await shot(page, 'issue-unverified-rows.png');

  // The row in hand of a run is unverified from just before Create until its outcome is read.
  await host.pushState(snapshot({ issue: issueJob(5, 2, (i) => (i === 2 ? unverified : {})), running: 'issue' }));
  await page.waitForFunction(() => document.querySelector('#xp-list .cur .xp-lb')?.textContent === 'Running…');
  assert.equal(await page.$$eval('#xp-list [data-a="release"]', (bs) => bs.length), 0);
});

test('rows the ledger knows: Start counts them, a held row and a second EXP each ask before their call', async () => {
  const held = { st: 'held', msg: 'Same contract and invoice as row 1 — not created unless you press “Create this row too”' };
  const done = { st: 'done', exp: '0002859-138585-2026', msg: 'Created on 2026-12-17 10:05 — EXP No 0002859-138585-2026' };
  const issue = issueJob(4, 0, (i) => (i === 1 ? done : i === 3 ? held : {}));
  const { page, host } = await openPanel(snapshot({ issue }));
  const questions = [];
  let answer = false;
  page.on('dialog', (d) => { questions.push(d.message()); return answer ? d.accept() : d.dismiss(); });
  const buttons = await page.$$eval('#xp-list [data-i]', (bs) => bs.map((b) => [b.dataset.i, b.dataset.a, b.textContent]));
  assert.deepEqual(buttons, [['1', 'createAgain', 'Create again'], ['3', 'release', 'Create this row too']]);

  await page.click('[data-a="autoAll"]');
  await page.click('#xp-list [data-a="createAgain"]');
  await page.click('#xp-list [data-a="release"]');
  assert.deepEqual(await calls(host), [], 'nothing without a Yes');
  answer = true;
  await page.click('#xp-list [data-a="createAgain"]');
  assert.deepEqual(await expectCall(host, 'issueCreateAgain'), { i: 1 });
  await page.click('#xp-list [data-a="release"]');
  assert.deepEqual(await expectCall(host, 'issueRelease'), { i: 3 });
  assert.deepEqual(questions.slice(0, 3), [
    'Create EXP for 4 row(s) starting from row 1?\n\n1 row(s) already have their EXP and will be skipped.\n\n' +
      '1 row(s) repeat the contract and invoice of an earlier row and will be skipped.',
    'Row 2 (contract LC-2) already has EXP No 0002859-138585-2026 on the portal.\n\nCreate ANOTHER EXP for it? The ' +
      'EXP No 0002859-138585-2026 stays on the portal; a second EXP for one shipment must be cancelled at the bank.',
    `Row 4 (contract LC-4, invoice ${issue.rows[3].inv}) repeats an earlier row: ${held.msg}\n\nCreate an EXP for it too?`,
  ]);

  await shot(page, 'issue-ledger-rows.png');

  // While a run works, no row offers its release.
  await host.pushState(snapshot({ issue, running: 'issue' }));
  await page.waitForFunction(() => document.querySelector('[data-a="stop"]'));
  assert.equal(await page.$$eval('#xp-list [data-i]', (bs) => bs.length), 0);
});

test('an unverified Duplicate row waits for the clerk: Start counts it, it runs again only once confirmed', async () => {
  const dup = dupJob(['done', 'unverified', 'pending', 'unverified'], 1);
  dup.rows[1].msg = dup.rows[3].msg = 'Apply Changes was pressed; the outcome was not seen — check the portal';
  const { page, host } = await openPanel(snapshot({ dup }));
  const questions = [];
  page.on('dialog', (d) => { questions.push(d.message()); return d.accept(); });
  await page.click('#xp-tabs [data-t="dup"]');
  const releases = () => page.$$eval('#xp-list [data-a="dupRelease"]', (bs) => bs.map((b) => [b.dataset.i, b.textContent]));
  assert.deepEqual(await releases(), [['1', 'Not applied — run again'], ['3', 'Not applied — run again']]);
  assert.equal(await page.$eval('#xp-list .unverified .xp-lb', (l) => l.textContent), dup.rows[1].msg);

  await page.click('[data-a="dupAll"]');
  assert.deepEqual(await expectCall(host, 'dupStart'), { count: 0 });
  await page.click('#xp-list [data-a="dupRelease"][data-i="3"]');
  assert.deepEqual(await expectCall(host, 'dupRelease'), { i: 3 });
  assert.deepEqual(questions, [
    'Submit Duplicate Reporting for 1 EXP?\n\n2 unverified row(s) will be skipped: Apply Changes was pressed for them ' +
      'and the outcome was not seen. Check them on the portal.',
    'Row 4 (EXP 2859-138585-2026): Apply Changes was pressed, but its outcome was not seen.\n\nRun it again only if ' +
      'the portal shows this report was not applied. Mark it as not applied?',
  ]);

  // The row in hand of a run is unverified from just before Apply Changes until its answer is read.
  await host.pushState(snapshot({ dup, running: 'dup', tool: 'dup' }));
  await page.waitForFunction(() => document.querySelector('#xp-list .cur .xp-lb')?.textContent === 'Running…');
  assert.deepEqual(await releases(), [['3', 'Not applied — run again']]);
});

test('an unverified row\'s EXP No typed in its box: the host checks it, the clerk confirms it, a refusal shows beside the box', async () => {
  const unverified = { st: 'unverified', msg: 'No error but no EXP No seen — check the portal' };
  const issue = issueJob(3, 0, (i) => (i === 1 ? unverified : {}));
  const { page, host } = await openPanel(snapshot({ issue }));
  const questions = [];
  let answer = false;
  page.on('dialog', (d) => { questions.push(d.message()); return answer ? d.accept() : d.dismiss(); });
  const rowButtons = await page.$$eval('#xp-list [data-i="1"]', (bs) => bs.map((b) => [b.dataset.a, b.textContent]));
  assert.deepEqual(rowButtons, [['recordExp', 'Created — record EXP No'], ['release', 'Not created — run again']]);
  assert.equal(await page.$('#xp-expno'), null);

  await page.click('#xp-list [data-a="recordExp"]');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'xp-expno');
  assert.match(await page.$eval('#xp-expbox', (b) => b.innerText), /^Row 2 \(contract LC-2\): its EXP No as the portal shows it/);
  await page.keyboard.type('0101 000002');
  await page.keyboard.press('Enter');
  const refusal = '“0101 000002” is not an EXP No: type its 18 digits, or its AD code, serial and year (0101-000002-2025)';
  assert.deepEqual(await expectCall(host, 'issueRecordExp', { error: refusal }), { i: 1, exp: '0101 000002', check: true });
  await page.waitForSelector('.xp-experr');
  assert.equal(await page.$eval('.xp-experr', (e) => e.textContent), refusal);
  assert.deepEqual(questions, [], 'nothing asked about a number the host refused');

  // A state push redraws the panel; the box keeps what was typed and its message.
  await host.pushState(snapshot({ issue, logs: [{ t: Date.now(), lvl: 'info', msg: 'a line' }] }));
  await page.fill('#xp-expno', '0101/000002/2025');
  await host.pushState(snapshot({ issue, logs: [{ t: Date.now(), lvl: 'info', msg: 'another line' }] }));
  assert.equal(await page.inputValue('#xp-expno'), '0101/000002/2025');
  await page.click('[data-a="expSave"]');
  assert.deepEqual(await expectCall(host, 'issueRecordExp', { value: { exp: '0101-000002-2025' } }),
    { i: 1, exp: '0101/000002/2025', check: true });
  const question = 'Row 2 (contract LC-2): record EXP No 0101-000002-2025 as the EXP its Create made?\n\nDo so only ' +
    'when the portal shows this EXP for the row. The row becomes done and is never created again.';
  await host.waitFor('ask', (m) => m.msg === question);
  assert.deepEqual(await calls(host), [{ name: 'issueRecordExp', args: { i: 1, exp: '0101 000002', check: true } },
    { name: 'issueRecordExp', args: { i: 1, exp: '0101/000002/2025', check: true } }], 'No: nothing recorded');

  answer = true;
  await page.click('[data-a="expSave"]');
  await expectCall(host, 'issueRecordExp', { value: { exp: '0101-000002-2025' } });
  assert.deepEqual(await expectCall(host, 'issueRecordExp', { value: { exp: '0101-000002-2025' } }),
    { i: 1, exp: '0101/000002/2025' });
  assert.deepEqual(questions, [question, question]);
  await page.waitForFunction(() => !document.querySelector('#xp-expbox'));
  assert.ok((await logLines(page)).some((l) => l.cls === 'ok' && l.text.endsWith('Row 2: EXP No 0101-000002-2025 recorded')));

  // Cancel closes the box; a row no longer unverified shows none.
  await page.click('#xp-list [data-a="recordExp"]');
  await page.click('[data-a="expCancel"]');
  assert.equal(await page.$('#xp-expbox'), null);
  await page.click('#xp-list [data-a="recordExp"]');
  await host.pushState(snapshot({ issue: issueJob(3, 0, (i) => (i === 1 ? { st: 'done', exp: '0101-000002-2025' } : {})) }));
  await page.waitForFunction(() => !document.querySelector('#xp-expbox'));
});

test('an unverified Duplicate row marked applied once confirmed', async () => {
  const dup = dupJob(['unverified', 'unverified']);
  const { page, host } = await openPanel(snapshot({ dup, tool: 'dup' }));
  const questions = [];
  let answer = false;
  page.on('dialog', (d) => { questions.push(d.message()); return answer ? d.accept() : d.dismiss(); });
  const buttons = await page.$$eval('#xp-list [data-i="1"]', (bs) => bs.map((b) => [b.dataset.a, b.textContent]));
  assert.deepEqual(buttons, [['dupApplied', 'Applied'], ['dupRelease', 'Not applied — run again']]);
  await page.click('#xp-list [data-a="dupApplied"][data-i="1"]');
  assert.deepEqual(await calls(host), []);
  answer = true;
  await page.click('#xp-list [data-a="dupApplied"][data-i="1"]');
  assert.deepEqual(await expectCall(host, 'dupApplied'), { i: 1 });
  const question = 'Row 2 (EXP 2859-138583-2026): Apply Changes was pressed, but its outcome was not seen.\n\n' +
    'Mark it as applied only if the portal shows this report applied. Mark it as applied?';
  assert.deepEqual(questions, [question, question]);
});

test('the navigating, testing, folder and option presses make their host calls', async () => {
  const { page, host } = await openPanel(snapshot({ issue: issueJob(5, 2), dup: dupJob(['pending', 'pending'], 1), dl: dlList }));
  const presses = [
    ['[data-a="prev"]', 'issueGoto', { i: 1 }], ['[data-a="next"]', 'issueGoto', { i: 3 }],
    ['[data-a="issueTest"]', 'issueTest', {}], ['#xp-pdf', 'issueOpt', { pdf: false }],
    ['[data-a="resultsDir"]', 'issueResults', {}],
    ['#xp-tabs [data-t="dup"]', 'setTool', { tool: 'dup' }],
    ['[data-a="dupPrev"]', 'dupGoto', { i: 0 }], ['[data-a="dupNext"]', 'dupGoto', { i: 2 }],
    ['[data-a="dupTest"]', 'dupTest', {}], ['[data-a="dupResultsDir"]', 'dupResults', {}],
    ['#xp-tabs [data-t="dl"]', 'setTool', { tool: 'dl' }],
    ['[data-a="dlStart"]', 'dlStart', {}], ['[data-a="pdfDir"]', 'openFolder', { which: 'pdf' }],
    ['[data-a="dlClear"]', 'dlClear', {}],
  ];
  for (const [selector, name, args] of presses) {
    await page.click(selector);
    assert.deepEqual(await expectCall(host, name), args, selector);
  }
});

test('Clear asks first; Send to Download shows the Download tab and the counts', async () => {
  const { page, host } = await openPanel(snapshot({ issue: issueJob(3), dup: dupJob(['pending']) }));
  const questions = [];
  page.on('dialog', (d) => { questions.push(d.message()); return d.accept(); });
  await page.click('[data-a="clear"]');
  await expectCall(host, 'issueClear');
  await page.click('[data-a="toDl"]');
  await expectCall(host, 'issueToDl', { value: { added: 2, skip: 1 } });
  assert.deepEqual(await expectCall(host, 'setTool'), { tool: 'dl' });
  assert.equal(await page.$eval('#xp-tabs .on', (b) => b.dataset.t), 'dl');
  const last = (await logLines(page)).at(-1);
  assert.deepEqual([last.cls, last.text.slice(10)], ['ok', '2 EXP added to the download list (1 could not be read)']);
  await page.click('#xp-tabs [data-t="dup"]');
  await page.click('[data-a="dupClear"]');
  await expectCall(host, 'dupClear');
  assert.deepEqual(questions, ['Clear the loaded list and its status? (Result files stay on disk.)',
    'Clear the loaded DUP list? (Result files stay on disk.)']);
});

test('Set list sends the pasted lines, empties the box and tells the counts and the skipped lines', async () => {
  const { page, host } = await openPanel(snapshot({ tool: 'dl' }));
  assert.equal(await page.$eval('[data-a="dlStart"]', (b) => b.disabled), true, 'nothing to download yet');
  await page.fill('#xp-dltext', '2859\t138582\t2026\nbad\n2859\t138583\t2026\nworse');
  await page.click('[data-a="dlSet"]');
  assert.deepEqual(await expectCall(host, 'dlSet', { value: { n: 2, bad: [2, 4] } }), { text: '2859\t138582\t2026\nbad\n2859\t138583\t2026\nworse' });
  await page.waitForFunction(() => document.querySelector('#xp-dltext').value === '');
  assert.match((await logLines(page)).at(-1).text, /^\d\d:\d\d:\d\d {2}2 EXP in the list · skipped lines: 2, 4$/);
});

// Files chosen as the clerk chooses them: by path, so the browser itself fires a trusted change.
function fileOnDisk(name, text) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'formiqa-panel-'));
  const file = path.join(folder, name);
  fs.writeFileSync(file, text);
  return file;
}

test('the file chooser and the paste areas load rows; the same file twice loads twice', async () => {
  const { page, host } = await openPanel(snapshot());
  const text = 'Sl,Buyer\n1,"Acme, Ltd"\n';
  const rows = [['Sl', 'Buyer'], ['1', 'Acme, Ltd']];
  for (let i = 0; i < 2; i++) {
    await page.setInputFiles('#xp-file', fileOnDisk('rows.csv', text));
    assert.deepEqual(await expectCall(host, 'loadRows'), { rows, src: 'rows.csv' });
  }
  await page.click('[data-a="loadPaste"]');
  assert.match((await logLines(page)).at(-1).text, /Paste the data first$/);
  await page.fill('#xp-paste', 'Sl\tBuyer\n1\tAcme');
  await page.click('[data-a="loadPaste"]');
  assert.deepEqual(await expectCall(host, 'loadRows'), { rows: [['Sl', 'Buyer'], ['1', 'Acme']], src: 'Pasted data', pasted: true });
  await page.click('#xp-tabs [data-t="dup"]');
  await page.setInputFiles('#xp-dupfile', fileOnDisk('dup.csv', text));
  assert.deepEqual(await expectCall(host, 'dupLoad'), { rows, src: 'dup.csv' });
  await page.fill('#xp-duppaste', 'ADSCODE\n2859');
  await page.click('[data-a="dupPaste"]');
  assert.deepEqual(await expectCall(host, 'dupLoad'), { rows: [['ADSCODE'], ['2859']], src: 'Pasted DUP data', pasted: true });
  await page.setInputFiles('#xp-dupfile', fileOnDisk('old.xls', 'x'));
  await page.waitForFunction(() => document.querySelector('#xp-log').textContent.includes('Old .xls is not supported'));
});

// The portal page's own scripts reach the panel's DOM: every press, key and file change they make
// up is untrusted and does nothing, while the clerk's own click still acts.
test('presses, keys and chosen files made up by a page script call nothing and ask nothing', async () => {
  const accts = [{ i: 0, label: 'Meghna Knit', user: 'meghna01' }];
  const login = { portal: true, isLogin: true, hasForm: true, hasDup: true, session: '7001' };
  const unverified = (i) => (i === 1 ? { st: 'unverified', msg: 'check the portal' } : i === 2 ? { st: 'done', exp: '0002859-138585-2026' } : {});
  const { page, host } = await openPanel(snapshot({ page: login, accts, issue: issueJob(3, 0, unverified) }), { url: '/ords/login' });
  const questions = [];
  page.on('dialog', (d) => { questions.push(d.message()); return d.accept(); });
  const forged = await page.evaluate(() => {
    const panel = document.getElementById('formiqa-panel');
    const targets = [...panel.querySelectorAll('[data-a], [data-t], #xp-home, #xp-min, #xp-pdf')];
    for (const el of targets) {
      el.click();
      el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    }
    const input = panel.querySelector('#xp-file');
    const chosen = new DataTransfer();
    chosen.items.add(new File(['Sl,Buyer\n1,Acme\n'], 'forged.csv', { type: 'text/csv' }));
    input.files = chosen.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return targets.map((el) => el.getAttribute('data-a') || el.getAttribute('data-t') || el.id);
  });
  for (const action of ['acctLogin', 'acctDel', 'release', 'createAgain', 'autoAll', 'issueTest', 'clear', 'dup', 'xp-home'])
    assert.ok(forged.includes(action), action + ' was pressed by script');
  assert.equal(await page.$eval('#xp-tabs .on', (b) => b.dataset.t), 'issue', 'no tab shown by script');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('xp-pdf').checked,
    document.getElementById('formiqa-panel').classList.contains('xp-min')]), [true, false], 'no option or look changed');
  await page.click('[data-a="acctLogin"]');
  assert.deepEqual(await expectCall(host, 'acctLogin'), { i: 0 });
  assert.deepEqual(await calls(host), [{ name: 'acctLogin', args: { i: 0 } }], 'only the clerk\'s own click called the host');
  assert.deepEqual(questions, []);
});

test('refused calls show red lines, the last five only', async () => {
  const { page, host } = await openPanel(snapshot({ issue: issueJob(2) }));
  for (let i = 1; i <= 7; i++) {
    await page.click('[data-a="issueTest"]');
    await expectCall(host, 'issueTest', { error: 'Refused ' + i });
  }
  const lines = await logLines(page);
  assert.deepEqual(lines.map((l) => [l.cls, l.text.slice(10)]), [3, 4, 5, 6, 7].map((i) => ['error', 'Refused ' + i]));
});

test('the log shows each entry with its local time and level colour, and follows the end', async () => {
  const at = new Date(2026, 11, 15, 8, 4, 9).getTime();
  const logs = Array.from({ length: 40 }, (_, i) => ({ t: at, lvl: ['info', 'ok', 'warn', 'error'][i % 4], msg: 'line ' + i }));
  const { page, host } = await openPanel(snapshot({ logs }));
  const lines = await logLines(page);
  assert.deepEqual(lines.slice(0, 4), [['info', 'line 0'], ['ok', 'line 1'], ['warn', 'line 2'], ['error', 'line 3']]
    .map(([cls, m]) => ({ cls, text: '08:04:09  ' + m })));
  const atEnd = () => page.$eval('#xp-log', (l) => l.scrollHeight - l.scrollTop - l.clientHeight <= 1);
  assert.equal(await atEnd(), true);
  await host.pushState(snapshot({ logs: [...logs, { t: at, lvl: 'info', msg: 'new' }] }));
  assert.equal(await atEnd(), true, 'follows the end');
  await page.$eval('#xp-log', (l) => { l.scrollTop = 0; });
  await host.pushState(snapshot({ logs: [...logs, { t: at, lvl: 'info', msg: 'new' }, { t: at, lvl: 'info', msg: 'newer' }] }));
  assert.equal(await page.$eval('#xp-log', (l) => l.scrollTop), 0, 'the clerk scrolled up: stays');
  const shifted = [...logs.slice(3), { t: at, lvl: 'ok', msg: 'last' }];
  await host.pushState(snapshot({ logs: shifted }));
  assert.deepEqual((await logLines(page)).map((l) => l.text.slice(10)), shifted.map((e) => e.msg), 'oldest lines gone');
  const other = [{ t: at, lvl: 'info', msg: 'line 5' }, { t: at, lvl: 'info', msg: 'other' }];
  await host.pushState(snapshot({ logs: other }));
  assert.deepEqual((await logLines(page)).map((l) => l.text.slice(10)), ['line 5', 'other']);
});

test('the save question keeps a typed name across redraws; Save and Not now answer the host', async () => {
  const asked = snapshot({ credPrompt: 'clerk01' });
  const { page, host } = await openPanel(asked);
  assert.match(await page.$eval('#xp-top', (t) => t.innerText), /Save portal login\?\s*User clerk01 will be saved on this PC only \(encrypted\)\./);
  await page.fill('#xp-credlabel', 'Meghna');
  await host.pushState({ ...asked, logs: [{ t: 0, lvl: 'info', msg: 'x' }], issue: issueJob(1) });
  assert.equal(await page.$eval('#xp-credlabel', (f) => f.value), 'Meghna');
  await shot(page, 'panel-save-question.png');
  await page.click('[data-a="credSave"]');
  assert.deepEqual(await expectCall(host, 'credSave'), { label: 'Meghna' });
  await page.waitForFunction(() => document.querySelector('#xp-log').textContent.includes('Portal login saved on this PC'));
  await page.click('[data-a="credNo"]');
  await expectCall(host, 'credDismiss');
  await host.pushState(snapshot());
  assert.equal(await page.$eval('#xp-top', (t) => t.innerHTML), '');
});

test('on the login page the saved logins stand above every tab; Fill, × and the add form call the host', async () => {
  const accts = [{ i: 0, label: 'Meghna Knit', user: 'meghna01' }, { i: 1, label: 'Padma Tex', user: 'padma02' }];
  const login = { portal: true, isLogin: true, hasForm: false, session: '' };
  const { page, host } = await openPanel(snapshot({ page: login, accts, formUrl: false }), { url: '/ords/login' });
  for (const t of ['dl', 'dup', 'issue']) {
    await page.click(`#xp-tabs [data-t="${t}"]`);
    assert.match(await bodyText(page), /^PORTAL SIGN-IN\s+Meghna Knit\s+meghna01/i, t);
  }
  assert.match(await bodyText(page), /Open Transaction → EXP Issue on the portal once\./);
  assert.equal(await page.$('[data-a="issuePage"]'), null, 'no session: no button');
  await shot(page, 'panel-login-page.png');
  await page.click('[data-a="acctLogin"][data-i="1"]');
  assert.deepEqual(await expectCall(host, 'acctLogin'), { i: 1 });
  page.once('dialog', (d) => d.dismiss());
  await page.click('[data-a="acctDel"][data-i="0"]');
  page.once('dialog', (d) => { assert.equal(d.message(), 'Remove this saved portal login?'); return d.accept(); });
  await page.click('[data-a="acctDel"][data-i="0"]');
  assert.deepEqual(await expectCall(host, 'acctDel'), { i: 0 });
  assert.deepEqual((await calls(host)).filter((c) => c.name === 'acctDel').length, 1);
  await page.click('#xp-body summary');
  await page.fill('#xp-au', 'new01');
  await page.fill('#xp-ap', 'pw');
  await page.click('[data-a="acctAdd"]');
  await expectCall(host, 'acctAdd', { error: 'Enter the portal user name and password' });
  assert.deepEqual(await page.$$eval('#xp-au,#xp-ap,#xp-al', (f) => f.map((x) => x.value)), ['new01', 'pw', '']);
  await page.click('[data-a="acctAdd"]');
  assert.deepEqual(await expectCall(host, 'acctAdd'), { user: 'new01', pass: 'pw', label: '' });
  await page.waitForFunction(() => document.querySelector('#xp-au').value === '');
  assert.deepEqual((await logLines(page)).map((l) => [l.cls, l.text.slice(10)]),
    [['error', 'Enter the portal user name and password'], ['ok', 'Portal login saved on this PC']]);
  await host.pushState(snapshot({ page: login, accts: [], formUrl: false }));
  assert.match(await bodyText(page), /No saved portal logins\. Sign in on the page once/);
});

test('the hint opens the tool page when a session is known and goes once the address is', async () => {
  const noForm = { portal: true, hasForm: false, hasDup: false, isLogin: false, session: '7001' };
  const { page, host } = await openPanel(snapshot({ page: noForm, formUrl: false, dupUrl: false }));
  await page.click('[data-a="issuePage"]');
  await expectCall(host, 'openIssuePage');
  await page.click('#xp-tabs [data-t="dup"]');
  assert.match(await bodyText(page), /Open Export → Duplicate Reporting on the portal once\./);
  await page.click('[data-a="dupPage"]');
  await expectCall(host, 'openDupPage');
  await host.pushState(snapshot({ page: noForm, formUrl: true, dupUrl: true }));
  assert.doesNotMatch(await bodyText(page), /on the portal once/);
});

test('Home asks while a job runs: No does nothing, Yes stops and then goes Home', async () => {
  const { page, host } = await openPanel(snapshot({ running: 'dl', stopping: true, dl: dlList }));
  assert.equal(await page.$eval('[data-a="stop"]', (b) => b.textContent), '■ Stop (stopping…)');
  page.once('dialog', (d) => d.dismiss());
  await page.click('#xp-home');
  assert.deepEqual(await calls(host), []);
  page.once('dialog', (d) => { assert.equal(d.message(), 'A job is running. Going Home will stop it. Continue?'); return d.accept(); });
  await page.click('#xp-home');
  await expectCall(host, 'stop');
  await expectCall(host, 'home');
  assert.deepEqual((await calls(host)).map((c) => c.name), ['stop', 'home']);
});

test('minimised, only the header stays, the page gets its width back, and it stays so on the next page', async () => {
  const { page, host } = await openPanel(snapshot({ issue: issueJob(3) }));
  await shot(page, 'panel-issue.png');
  await page.click('#xp-min');
  const look = () => page.evaluate(() => ({
    min: document.querySelector('#xp-min').textContent,
    margin: getComputedStyle(document.documentElement).marginRight,
    bodyShown: document.querySelector('#xp-body').offsetParent !== null,
    homeShown: document.querySelector('#xp-home').offsetParent !== null,
  }));
  assert.deepEqual(await look(), { min: 'Formiqa ▲', margin: '0px', bodyShown: false, homeShown: false });
  await shot(page, 'panel-minimised.png');
  await page.reload();
  const call = await host.waitFor('call', (m) => m.name === 'state' && !m.answered);
  call.answered = true;
  await host.answer(call.id, true, snapshot());
  await page.waitForSelector('#formiqa-panel');
  assert.deepEqual(await look(), { min: 'Formiqa ▲', margin: '0px', bodyShown: false, homeShown: false });
  await page.click('#xp-min');
  assert.equal((await look()).margin, '340px');
});

test('screenshots of the download and duplicate tabs', async () => {
  const logs = [{ t: Date.now(), lvl: 'ok', msg: 'Row 1: EXP 0002859-138582-2026 saved' }];
  const { page } = await openPanel(snapshot({ tool: 'dl', dl: dlList, dup: dupJob(['done', 'failed', 'pending'], 2), logs }));
  await shot(page, 'panel-download.png');
  await page.click('#xp-tabs [data-t="dup"]');
  await shot(page, 'panel-duplicate.png');
});
