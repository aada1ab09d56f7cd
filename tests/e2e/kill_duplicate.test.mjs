// The real binary killed with SIGKILL at points of an EXP Duplicate run, then started again on the
// same folder: the saved files parse, a left-over temporary file is not taken for data, a row whose
// Apply Changes may have reached the portal comes back unverified (never empty), the clerk lets a
// row run again only once the portal shows its report was not applied, Start finishes the job, and
// the practice portal holds every report applied exactly once. Every page of the portal shows a
// notice, as real portals announce maintenance: it is no answer to Apply Changes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { until } from './harness.mjs';
import { DUP_HEAD, dupRow, writeBook, readBook } from './sheets.mjs';
import { KillRun, killPoints, running } from './kill.mjs';

const NOTICE = 'Notice: EXP Online will be unavailable on Friday from 20:00 to 23:00.';

const run = new KillRun();
before(() => run.start(['--lookup-ms', '300', '--slow-date-ms', '600', '--notice', NOTICE]));
after(() => run.stop());

test('EXP Duplicate killed while filling, around Apply Changes and during saves', async () => {
  const serials = Array.from({ length: 6 }, (_, i) => String(310001 + i));
  for (const serial of serials) await run.portal.admin(`/admin/seed-exp?ad=2859&serial=${serial}&year=2026`);
  const savedOf = async () => (await run.portalState()).saved;

  fs.mkdirSync(run.app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(run.app.dataDir, 'config.json'), JSON.stringify({ dup: { row_gap: 100, date_wait: 6000 } }));
  const book = path.join(run.app.folder, 'kill dup.xlsx');
  await writeBook(book, DUP_HEAD, serials.map((s) => dupRow(s, '')));
  assert.equal(await run.app.call('dupLoad', { rows: await readBook(book, DUP_HEAD.length), src: 'kill dup.xlsx' }), true);

  const openAndStart = async () => {
    await run.app.send('openTool', { tool: 'dup' });
    await run.signInIfAsked();
    await run.app.send('openDupPage');
    await until('the Duplicate Reporting page', async () => { const s = await run.state(); return s.page.hasDup && s.dupUrl; });
    await run.app.send('dupStart');
  };
  // The first Apply Changes is held by the portal, unanswered, until the kill.
  await run.portal.admin('/admin/fault?kind=hang&target=submit:3&match=p_request%3DSAVE');
  await openAndStart();
  await until('the run to start', async () => (await run.state()).running === 'dup');

  const savedJob = () => JSON.parse(fs.readFileSync(path.join(run.app.dataDir, 'dup-job.json'), 'utf8'));
  const unverifiedSaved = () => Object.values(savedJob().st ?? {}).filter((st) => st === 'unverified').length;
  // Kill points: each is reached from a fresh Start (`t` is the time since polling began).
  const points = killPoints(({ grows }) => [
    { name: 'Apply Changes held by the portal', at: grows(async () => (await run.portalState()).faults[0].hits) },
    { name: 'item being filled', at: async () => (await run.app.page.inputValue('#P3_AMOUNT_INV_CUSTOMS')) === '12345.50' },
    { name: 'row saved as unverified, Apply Changes next', at: grows(async () => unverifiedSaved()) },
    { name: 'report just applied', at: grows(async () => (await savedOf()).length) },
    { name: 'after 200 ms', at: (s, t) => t >= 200 },
    { name: 'after 2.5 s, temporary file left', at: (s, t) => t >= 2500,
      decoy: (job) => ({ ...job, idx: 5, st: Object.fromEntries(serials.map((c, i) => [i, 'done'])) }) },
  ]);

  const timesApplied = async () => {
    const saved = await savedOf();
    return serials.map((serial) => saved.filter((r) => r.serial.replace(/^0+/, '') === serial).length);
  };
  let released = 0;
  // The clerk's check of each unverified row on the portal: only a row whose report is not there
  // runs again.
  const releaseUnapplied = async () => {
    const times = await timesApplied();
    for (const [i, row] of (await run.state()).dup.rows.entries()) {
      if (row.st !== 'unverified' || times[i] > 0) continue;
      assert.equal(await run.app.call('dupRelease', { i }), true);
      released += 1;
    }
  };

  const { end } = await run.killLoop({
    tool: 'dup',
    file: 'dup-job.json',
    points,
    rowsOf: (s) => running(s.dup.rows),
    restore: async (s, saved, what) => {
      assert.deepEqual(running(s.dup.rows), [], `${what}: no row running after the restart`);
      assert.equal(s.dup.idx, saved.idx, what);
      // A kill between the ledger's note of the saved report and the job's save: the row saved
      // unverified comes back done, from the ledger.
      const times = await timesApplied();
      const fromLedger = (r, i) => saved.st[i] === 'unverified' && r.st === 'done' && times[i] === 1;
      // A kill between the ledger's note of the press and the job's save of the row as unverified:
      // the row comes back unverified, from the ledger.
      const pressedInLedger = (r, i) => ['', 'running', undefined].includes(saved.st[i]) && r.st === 'unverified' &&
        /^Apply Changes was pressed on .*the outcome was not seen/.test(r.msg);
      const expected = (i) => (saved.st[i] === 'running' ? '' : saved.st[i] ?? '');
      assert.deepEqual(s.dup.rows.map((r, i) => (fromLedger(r, i) ? 'unverified' : pressedInLedger(r, i) ? expected(i) : r.st)),
        serials.map((c, i) => expected(i)), what);
      s.dup.rows.forEach((r, i) => {
        if (times[i] > 0) assert.ok(['done', 'unverified'].includes(r.st), `${what}: row ${i + 1} reached the portal, shows "${r.st}"`);
      });
    },
    resume: async () => {
      await releaseUnapplied();
      await openAndStart();
    },
  });
  await run.portal.admin('/admin/faults-clear');  // lets the held request go, unanswered

  assert.ok(released >= 1, 'the held Apply Changes was never applied, so its row ran again');
  assert.deepEqual(await timesApplied(), serials.map(() => 1), 'each report applied exactly once');
  for (const [i, row] of end.dup.rows.entries()) assert.ok(['done', 'unverified'].includes(row.st), `row ${i + 1}: ${row.st}`);
  const unverified = end.dup.rows.filter((r) => r.st === 'unverified').length;
  console.log(`EXP Duplicate rows unverified after a kill: ${released} not applied, run again; ${unverified} applied, left to the clerk`);
});
