// The real binary killed with SIGKILL at many points of an EXP Issue run, then started again on the
// same folder: the saved files parse, a left-over temporary file is not taken for data, a row whose
// Create may have reached the portal comes back unverified (never empty), the clerk lets a row run
// again only once the portal shows no EXP for it, Start finishes the job, and the practice portal
// holds not one contract created twice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { until } from './harness.mjs';
import { ISSUE_HEAD, issueRow, writeBook, readBook } from './sheets.mjs';
import { KillRun, killPoints, running, checkPdfs } from './kill.mjs';

const run = new KillRun();
before(() => run.start(['--lookup-ms', '300', '--slow-date-ms', '600']));
after(() => run.stop());

test('EXP Issue killed while filling, after Create, during PDF writes and saves', async () => {
  const contracts = Array.from({ length: 6 }, (_, i) => `LC-40${i + 1}`);
  const sheetRows = contracts.map((c, i) => issueRow(i + 1, c));
  const createdOf = async () => (await run.portalState()).created;

  fs.mkdirSync(run.app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(run.app.dataDir, 'config.json'),
    JSON.stringify({ filler: { contract_wait: 2200, result_wait: 8000, row_gap: 50 } }));
  const book = path.join(run.app.folder, 'kill issue.xlsx');
  await writeBook(book, ISSUE_HEAD, sheetRows);
  assert.equal(await run.app.call('loadRows', { rows: await readBook(book, ISSUE_HEAD.length), src: 'kill issue.xlsx' }), true);

  const openFormAndStart = async () => {
    await run.app.send('openTool', { tool: 'issue' });
    const session = await run.signInIfAsked();
    await run.app.page.goto(`${run.portal.origin}/ords/f?p=112:419:${session}`);
    await until('the form', async () => { const s = await run.state(); return s.page.hasForm && s.formUrl; });
    await run.app.send('issueStart');
  };
  await openFormAndStart();
  await until('the run to start', async () => (await run.state()).running === 'issue');

  const savedJob = () => JSON.parse(fs.readFileSync(path.join(run.app.dataDir, 'issue-job.json'), 'utf8'));
  // Kill points: each is reached from a fresh Start (`t` is the time since polling began).
  const points = killPoints(({ grows }) => [
    { name: 'contract typed', at: async () => (await run.app.page.inputValue('#P419_TOS_NO')) !== '' },
    { name: 'row saved as unverified, Create next',
      at: async (s) => s?.running === 'issue' && savedJob().st?.[s.issue.idx] === 'unverified' },
    { name: 'EXP just created', at: grows(async () => (await createdOf()).length) },
    { name: 'PDF requested', at: grows(async () => (await run.portalState()).pdfRequests.length) },
    { name: 'after 300 ms', at: (s, t) => t >= 300 },
    { name: 'after 3.2 s, temporary file left', at: (s, t) => t >= 3200,
      decoy: (job) => ({ ...job, idx: 5, st: Object.fromEntries(contracts.map((c, i) => [i, 'done'])) }) },
  ]);

  const timesCreated = async () => {
    const created = await createdOf();
    return contracts.map((c) => created.filter((e) => e.contract === c).length);
  };
  let released = 0;
  // The clerk's check of each unverified row on the portal: only a row without an EXP runs again.
  const releaseUncreated = async () => {
    const times = await timesCreated();
    for (const [i, row] of (await run.state()).issue.rows.entries()) {
      if (row.st !== 'unverified' || times[i] > 0) continue;
      assert.equal(await run.app.call('issueRelease', { i }), true);
      released += 1;
    }
  };

  const { end } = await run.killLoop({
    tool: 'issue',
    file: 'issue-job.json',
    points,
    rowsOf: (s) => running(s.issue.rows),
    restore: async (s, saved, what) => {
      assert.deepEqual(running(s.issue.rows), [], `${what}: no row running after the restart`);
      assert.equal(s.issue.idx, saved.idx, what);
      // A kill between the ledger's note of the new EXP and the job's save: the row saved unverified
      // comes back done with that EXP, from the ledger.
      const created = await createdOf();
      const fromLedger = (r, i) => saved.st[i] === 'unverified' && r.st === 'done' &&
        created.some((e) => e.contract === contracts[i] && e.exp === r.exp);
      // A kill between the ledger's note of the press and the job's save of the row as unverified:
      // the row comes back unverified, from the ledger.
      const expected = (i) => (saved.st[i] === 'running' ? '' : saved.st[i] ?? '');
      const pressedInLedger = (r, i) => ['', 'running', undefined].includes(saved.st[i]) && r.st === 'unverified' &&
        /^Create was pressed on .*the outcome was not seen/.test(r.msg);
      const rows = s.issue.rows.map((r, i) => (fromLedger(r, i) ? { st: 'unverified', exp: saved.res[i] ?? '' }
        : pressedInLedger(r, i) ? { st: expected(i), exp: r.exp } : r));
      assert.deepEqual(rows.map((r) => r.st), contracts.map((c, i) => expected(i)), what);
      assert.deepEqual(rows.map((r) => r.exp), contracts.map((c, i) => saved.res[i] ?? ''), what);
      const times = await timesCreated();
      s.issue.rows.forEach((r, i) => {
        if (times[i] > 0) assert.ok(['done', 'unverified'].includes(r.st), `${what}: row ${i + 1} reached the portal, shows "${r.st}"`);
      });
    },
    resume: async () => {
      await releaseUncreated();
      await openFormAndStart();
    },
  });

  assert.deepEqual(await timesCreated(), contracts.map(() => 1), 'each contract created exactly once');
  const created = await createdOf();
  for (const [i, row] of end.issue.rows.entries()) {
    assert.ok(['done', 'unverified'].includes(row.st), `row ${i + 1}: ${row.st}`);
    if (row.st === 'done') assert.ok(created.some((e) => e.contract === contracts[i] && e.exp === row.exp), `row ${i + 1}: ${row.exp} was created for it`);
  }
  assert.ok(checkPdfs(path.join(run.app.folder, 'out', 'PDF')).length > 0);
  // A kill after the row's EXP was saved and before its PDF was written leaves that row without a
  // PDF: later runs skip rows that have an EXP number (the Download tool fetches it).
  const noPdf = end.issue.rows.filter((r) => r.pdf === '').length;
  if (noPdf) console.log(`EXP Issue rows left without a PDF by a kill: ${noPdf}`);
  const unverified = end.issue.rows.filter((r) => r.st === 'unverified').length;
  console.log(`EXP Issue rows unverified after a kill: ${released} without an EXP, run again; ${unverified} created, left to the clerk`);
});
