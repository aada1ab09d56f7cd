// Faults of the portal during real runs: answers that come late or never, HTTP 500, connections
// closed without an answer, alerts at random moments, pages that never finish loading and a notice
// on every page. Each faulted row ends with its own status and message within the run's limits
// (unverified when the portal's answer was not seen), the portal holds no row twice, and the rows
// after it go on. The three tools run side by side, each against a practice portal of its own,
// since most of the time goes on waiting out the limits.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until } from './harness.mjs';
import { ISSUE_HEAD, issueRow, DUP_HEAD, dupRow, writeBook, readBook } from './sheets.mjs';

const ALERT = 'Scheduled maintenance: the portal closes at 22:00 tonight.';
const NO_ANSWER = 'No response after Apply Changes — check the portal';
const NOT_SEEN = 'No error but no EXP No seen — check the portal';
const NOTICE = 'Notice: EXP Online will be unavailable on Friday from 20:00 to 23:00.';

// Arms one fault: `match` is a text, or texts, that the request's parameters must hold.
async function arm(portal, kind, target, { match = [], count, ms, message } = {}) {
  const query = new URLSearchParams({ kind, target });
  for (const text of [match].flat()) query.append('match', text);
  if (count) query.set('count', String(count));
  if (ms !== undefined) query.set('ms', String(ms));
  if (message) query.set('message', message);
  await portal.admin('/admin/fault?' + query);
}

const portalState = (portal) => portal.admin('/admin/state', 'GET');

// How often each armed fault struck, in the order armed.
async function hits(portal) {
  return (await portalState(portal)).faults.map((f) => f.hits);
}

// The state is read through the page, and nothing can be evaluated in the window while a page load
// goes unanswered: a run whose first page hangs is seen to start only once it gives that load up.
async function runToEnd(app, command, kind) {
  await app.startRun(command, {}, kind, 60000);
  return app.runEnded();
}

// The result file's lines after its heading.
function resultLines(app, name) {
  const csv = fs.readFileSync(path.join(app.folder, 'out', 'Results', name), 'utf8');
  return csv.replace(/^\uFEFF/, '').split('\r\n').slice(1);
}

async function startOn(portal, tool, config) {
  const app = await startFormiqa(portal.url);
  fs.mkdirSync(app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify(config));
  await app.send('openTool', { tool });
  await app.page.waitForSelector('#P101_PASSWORD');
  await signIn(app.page);
  return app;
}

// The tools side by side; the tests of one tool one after another, on one window.
describe('portal faults', { concurrency: true }, () => {
  test('the fault switches: each spoils only its requests, held requests let the server go on, reset ends them', async () => {
    const portal = await startPortal();
    try {
      const page = (n, query = '') => fetch(`${portal.origin}/ords/f?p=112:${n}${query}`);
      await arm(portal, 'http500', 'load:101', { count: 2 });
      await arm(portal, 'alert', 'load:101', { match: 'x=1', ms: 700, message: ALERT });
      await arm(portal, 'never-complete', 'load:101', { match: 'x=2' });
      assert.equal((await page(1)).status, 200);  // another page
      assert.equal((await page(101)).status, 500);
      assert.equal((await page(101)).status, 500);
      const alerted = await (await page(101, '&x=1')).text();
      const delay = Number(alerted.match(/alert\("Scheduled maintenance[^"]*"\); \}, (\d+)\)/)?.[1]);
      assert.ok(delay >= 0 && delay <= 700, 'an alert within 700 ms');
      assert.match(await (await page(101, '&x=2')).text(), /<img src="\/ords\/held-image\?n=\d+"/);
      assert.doesNotMatch(await (await page(101, '&x=1')).text(), /alert\(/);  // used up
      assert.deepEqual(await hits(portal), [2, 1, 1]);

      await arm(portal, 'drop', 'load:101');
      await assert.rejects(page(101));  // the connection ends without an answer
      await arm(portal, 'hang', 'pdf', { count: 3 });
      const held = Array.from({ length: 3 }, () =>
        fetch(`${portal.origin}/ords/apex_util.get_blob?k1=1`).then(() => 'answered', () => 'no answer'));
      await until('3 requests held', async () => (await hits(portal)).at(-1) === 3);
      assert.equal((await page(101)).status, 200);  // the server answers beside the held requests
      await portal.admin('/admin/reset');
      assert.deepEqual(await Promise.all(held), ['no answer', 'no answer', 'no answer']);  // let go unanswered
      assert.deepEqual((await portalState(portal)).faults, []);
      assert.equal((await fetch(`${portal.origin}/ords/apex_util.get_blob?k1=1`)).status, 200);
    } finally {
      portal.stop();
    }
  });

  describe('EXP Issue', { concurrency: 1 }, () => {
    let portal;
    let app;
    const created = async () => (await portalState(portal)).created;

    async function load(rows, name) {
      const file = path.join(app.folder, name);
      await writeBook(file, ISSUE_HEAD, rows);
      assert.equal(await app.call('loadRows', { rows: await readBook(file, ISSUE_HEAD.length), src: name }), true);
    }

    before(async () => {
      portal = await startPortal(['--lookup-ms', '300', '--slow-date-ms', '600']);
      app = await startOn(portal, 'issue', { filler: { contract_wait: 2200, result_wait: 6000, row_gap: 50 } });
      const session = app.page.url().match(/f\?p=112:1:(\d+)/)[1];
      await app.page.goto(`${portal.origin}/ords/f?p=112:419:${session}`);
      await until('the form remembered', async () => (await app.state()).formUrl);
    });

    after(async () => {
      await app?.stop();
      portal?.stop();
    });

    test('Create answered late, never, with HTTP 500 or by a dropped connection; an alert while filling', async () => {
      const contracts = ['LC-5001', 'LC-5002', 'LC-5003', 'LC-5004', 'LC-5005', 'LC-5006'];
      await load(contracts.map((c, i) => issueRow(i + 1, c)), 'faults.xlsx');
      const create = (contract) => `P419_TOS_NO=${contract}`;
      await arm(portal, 'alert', 'load:419', { ms: 800, message: ALERT });  // the first row's form
      await arm(portal, 'slow', 'submit:419', { match: create('LC-5002'), ms: 2500 });
      await arm(portal, 'hang', 'submit:419', { match: create('LC-5003') });
      await arm(portal, 'http500', 'submit:419', { match: create('LC-5004') });
      // Chromium sends a request again, more than once, when a kept-alive connection closes unanswered.
      await arm(portal, 'drop', 'submit:419', { match: create('LC-5005'), count: 4 });
      try {
        const s = await runToEnd(app, 'issueStart', 'issue');
        assert.deepEqual(s.issue.rows.map((r) => [r.st, r.msg]), [
          ['done', ''], ['done', ''], ['unverified', NOT_SEEN], ['unverified', NOT_SEEN], ['unverified', NOT_SEEN],
          ['done', '']]);
        const [alert, slow, hang, error500, drop] = await hits(portal);
        assert.deepEqual([alert, slow, hang, error500], [1, 1, 1, 1]);
        assert.ok(drop >= 1);
        assert.ok(app.logText().includes('portal alert: ' + ALERT));
        const exps = (await created()).filter((e) => contracts.includes(e.contract));
        assert.deepEqual(exps.map((e) => e.contract), ['LC-5001', 'LC-5002', 'LC-5006']);
        assert.deepEqual([0, 1, 5].map((i) => s.issue.rows[i].exp), exps.map((e) => e.exp));
        const lines = resultLines(app, 'faults_with_EXP_No.csv');
        assert.ok(lines[1].endsWith(`,${exps[1].exp},Done`), lines[1]);
        assert.ok(lines[2].endsWith(',Check portal'), lines[2]);
        assert.ok(lines[5].endsWith(`,${exps[2].exp},Done`), lines[5]);
      } finally {
        await portal.admin('/admin/faults-clear');
      }
    });

    // The portal's notice is on the form before Create and on every answer, as is an earlier
    // Create's success message on a form opened from its answer: neither is the portal's answer.
    test('a notice on every page: a Create whose answer shows no number and one answered after result_wait stay unverified', async () => {
      const contracts = ['LC-QUIET', 'LC-5201', 'LC-5202'];
      await load(contracts.map((c, i) => issueRow(i + 1, c)), 'notice.xlsx');
      await portal.admin('/admin/notice?' + new URLSearchParams({ text: NOTICE }));
      const session = (await app.state()).page.session;
      await app.page.goto(`${portal.origin}/ords/f?p=112:419:${session}:::419::&success_msg=` +
        encodeURIComponent('EXP No 0002859-138500-2026 created successfully.'));
      const remembered = `${portal.origin}/ords/f?p=112:419:${session}:::419`;
      await until('the form remembered without its message',
        () => JSON.parse(fs.readFileSync(path.join(app.dataDir, 'form-url.json'), 'utf8')) === remembered);
      await arm(portal, 'slow', 'submit:419', { match: 'P419_TOS_NO=LC-5201', ms: 9000 });
      try {
        let s = await runToEnd(app, 'issueStart', 'issue');
        assert.deepEqual(s.issue.rows.map((r) => r.st), ['unverified', 'unverified', 'done']);
        assert.deepEqual(s.issue.rows.slice(0, 2).map((r) => r.msg), [NOT_SEEN, NOT_SEEN]);
        const mine = async () => (await created()).filter((e) => contracts.includes(e.contract)).map((e) => e.contract).sort();
        await until('the late Create made on the portal', async () => (await mine()).length === 3, 10000);

        assert.equal(await app.call('issueGoto', { i: 0 }), true);  // Start from the first row again
        s = await runToEnd(app, 'issueStart', 'issue');
        assert.deepEqual(s.issue.rows.map((r) => r.st), ['unverified', 'unverified', 'done']);
        assert.deepEqual(await mine(), ['LC-5201', 'LC-5202', 'LC-QUIET'], 'each contract created once');
        assert.equal(s.run.skipped, 2);
      } finally {
        await portal.admin('/admin/notice');
        await portal.admin('/admin/faults-clear');
      }
    });

    test('a form that never opens, then a page after Create that never finishes loading', async () => {
      const contracts = ['LC-5101', 'LC-5102', 'LC-5103'];
      await load(contracts.map((c, i) => issueRow(i + 1, c)), 'never.xlsx');
      await arm(portal, 'hang', 'load:419');  // the first row's form
      await arm(portal, 'never-complete', 'load:419', { match: 'success_msg=' });  // the second row's answer
      try {
        const s = await runToEnd(app, 'issueStart', 'issue');
        assert.deepEqual(s.issue.rows.map((r) => [r.st, r.msg]), [
          ['failed', 'EXP Issue form did not open (timeout)'], ['unverified', NOT_SEEN], ['done', '']]);
        assert.deepEqual(await hits(portal), [1, 1]);
        // The second row was created, once: "unverified" sends the clerk to look on the portal.
        const exps = (await created()).filter((e) => contracts.includes(e.contract));
        assert.deepEqual(exps.map((e) => e.contract), ['LC-5102', 'LC-5103']);
        const lines = resultLines(app, 'never_with_EXP_No.csv');
        assert.ok(lines[0].endsWith(',Failed: EXP Issue form did not open (timeout)'), lines[0]);
      } finally {
        await portal.admin('/admin/faults-clear');
      }
    });
  });

  describe('EXP Duplicate', { concurrency: 1 }, () => {
    let portal;
    let app;
    const serials = ['300001', '300002', '300003', '300004', '300005', '300006', '300007', '300008'];

    before(async () => {
      portal = await startPortal(['--slow-date-ms', '600']);
      for (const serial of serials) await portal.admin(`/admin/seed-exp?ad=2859&serial=${serial}&year=2026`);
      app = await startOn(portal, 'dup',
        { dup: { row_gap: 100, date_wait: 3000, page_wait: 8000, save_wait: 6000 } });
      await until('the session', async () => (await app.state()).page.session);
      await app.send('openDupPage');
      await until('the Duplicate Reporting page', async () => (await app.state()).dupUrl);
    });

    after(async () => {
      await app?.stop();
      portal?.stop();
    });

    test('Apply Changes answered late, never, with HTTP 500 or by a dropped connection; a page that never opens, an alert, a page that never finishes', async () => {
      const file = path.join(app.folder, 'faults DUP.xlsx');
      await writeBook(file, DUP_HEAD, serials.map((serial) => dupRow(serial, '')));
      assert.equal(await app.call('dupLoad', { rows: await readBook(file, DUP_HEAD.length), src: 'faults DUP.xlsx' }), true);
      const apply = (serial) => ['p_request=SAVE', `P3_EXP_SERIAL=${serial}`];
      await arm(portal, 'hang', 'load:3');  // the first row's page
      await arm(portal, 'alert', 'load:3', { match: '300002', ms: 500, message: ALERT });  // its search result
      await arm(portal, 'slow', 'submit:3', { match: apply('300003'), ms: 2500 });
      await arm(portal, 'hang', 'submit:3', { match: apply('300004') });
      await arm(portal, 'http500', 'submit:3', { match: apply('300005') });
      await arm(portal, 'drop', 'submit:3', { match: apply('300006'), count: 4 });
      await arm(portal, 'never-complete', 'load:3', { match: ['300007', 'success_msg='] });
      try {
        const s = await runToEnd(app, 'dupStart', 'dup');
        const saved = (serial) => `(Duplicate reporting of EXP 0002859-${serial}-2026 saved.)`;
        assert.deepEqual(s.dup.rows.map((r) => [r.st, r.msg]), [
          ['failed', 'Duplicate Reporting page did not open (timeout)'],
          ['done', saved('300002')],
          ['done', saved('300003')],
          ['unverified', NO_ANSWER],
          ['unverified', NO_ANSWER],
          ['unverified', NO_ANSWER],
          ['done', ''],  // saved; its page never said so
          ['done', saved('300008')],
        ]);
        const struck = await hits(portal);
        assert.deepEqual(struck.filter((n, i) => i !== 5), [1, 1, 1, 1, 1, 1]);
        assert.ok(struck[5] >= 1);
        assert.ok(app.logText().includes('portal alert: ' + ALERT));
        const reports = (await portalState(portal)).saved.map((r) => r.serial.replace(/^0+/, ''));
        assert.deepEqual(reports, ['300002', '300003', '300007', '300008']);
        const lines = resultLines(app, 'faults DUP_DUP_Result.csv');
        assert.ok(lines[0].endsWith(',Failed,Duplicate Reporting page did not open (timeout)'), lines[0]);
        assert.ok(lines[4].endsWith(`,unverified,${NO_ANSWER}`), lines[4]);
        assert.match(lines[7], /,Done,"?\(Duplicate reporting of EXP 0002859-300008-2026 saved\.\)"?$/);
      } finally {
        await portal.admin('/admin/faults-clear');
      }
    });
  });

  describe('EXP Download', { concurrency: 1 }, () => {
    let portal;
    let app;

    before(async () => {
      portal = await startPortal();
      for (let n = 1; n <= 5; n++) await portal.admin(`/admin/seed-exp?ad=2859&serial=40000${n}&year=2026`);
      app = await startOn(portal, 'dl', {});
      await until('the session', async () => (await app.state()).page.session);
    });

    after(async () => {
      await app?.stop();
      portal?.stop();
    });

    test('a PDF answered late, never, with HTTP 500 or by a dropped connection', async () => {
      const lines = [1, 2, 3, 4, 5].map((n) => `2859\t40000${n}\t2026\tINV-${n}`);
      assert.equal((await app.call('dlSet', { text: lines.join('\n') })).n, 5);
      await arm(portal, 'slow', 'pdf', { match: '400001', ms: 2500 });
      await arm(portal, 'hang', 'pdf', { match: '400002' });
      await arm(portal, 'http500', 'pdf', { match: '400003' });
      await arm(portal, 'drop', 'pdf', { match: '400004', count: 4 });
      try {
        const s = await runToEnd(app, 'dlStart', 'dl');
        assert.deepEqual(s.dl.rows.map((r) => [r.status, r.msg]), [
          ['done', 'EXP_400001_2026_INV-1.pdf'],
          ['failed', 'Timed out (fetchPdf)'],
          ['failed', 'HTTP 500'],
          ['failed', 'Failed to fetch'],
          ['done', 'EXP_400005_2026_INV-5.pdf'],
        ]);
        const [slow, hang, error500, drop] = await hits(portal);
        assert.deepEqual([slow, hang, error500], [1, 1, 1]);
        assert.ok(drop >= 1);
        assert.deepEqual(fs.readdirSync(path.join(app.folder, 'out', 'PDF')).sort(),
          ['EXP_400001_2026_INV-1.pdf', 'EXP_400005_2026_INV-5.pdf']);
        const saved = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'dl-list.json'), 'utf8'));
        assert.deepEqual(saved.map((r) => r.status), ['done', 'failed', 'failed', 'failed', 'done']);
      } finally {
        await portal.admin('/admin/faults-clear');
      }
    });
  });
});
