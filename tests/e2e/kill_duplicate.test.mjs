// The real binary killed with SIGKILL at points of an EXP Duplicate run, then started again on the
// same folder: the saved files parse, a left-over temporary file is not taken for data, the row
// that was running is reset, Start finishes the job, and the practice portal holds no report
// applied twice apart from the rows in flight at a kill.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { until } from './harness.mjs';
import { DUP_HEAD, dupRow, writeBook, readBook } from './sheets.mjs';
import { KillRun, killPoints, running, assertNoDoubles } from './kill.mjs';

const run = new KillRun();
before(() => run.start(['--lookup-ms', '300', '--slow-date-ms', '600']));
after(() => run.stop());

test('EXP Duplicate killed while filling, after Apply Changes and during saves', async () => {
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
  await openAndStart();
  await until('the run to start', async () => (await run.state()).running === 'dup');

  const points = killPoints(({ grows }) => [
    { name: 'item being filled', at: async () => (await run.app.page.inputValue('#P3_AMOUNT_INV_CUSTOMS')) === '12345.50' },
    { name: 'report just applied', at: grows(async () => (await savedOf()).length) },
    { name: 'after 200 ms', at: (s, t) => t >= 200 },
    { name: 'after 2.5 s, temporary file left', at: (s, t) => t >= 2500,
      decoy: (job) => ({ ...job, idx: 5, st: Object.fromEntries(serials.map((c, i) => [i, 'done'])) }) },
  ]);

  const { end, inFlight } = await run.killLoop({
    tool: 'dup',
    file: 'dup-job.json',
    points,
    rowsOf: (s) => running(s.dup.rows),
    restore: (s, saved, what) => {
      assert.deepEqual(running(s.dup.rows), [], `${what}: no row running after the restart`);
      assert.equal(s.dup.idx, saved.idx, what);
      assert.deepEqual(s.dup.rows.map((r) => r.st),
        serials.map((c, i) => (saved.st[i] === 'running' ? '' : saved.st[i] ?? '')), what);
    },
    resume: openAndStart,
  });

  assert.deepEqual(end.dup.rows.map((r) => r.st), serials.map(() => 'done'));
  const saved = await savedOf();
  assertNoDoubles((serial) => saved.filter((r) => r.serial.replace(/^0+/, '') === serial).length, serials, inFlight, 'serial');
});
