// The real binary killed with SIGKILL at points of an EXP Download run, then started again on the
// same folder: the saved list parses, a left-over temporary file is not taken for data, the row
// that was running is reset, Start finishes the list, and every PDF left is whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { until } from './harness.mjs';
import { KillRun, killPoints, running, checkPdfs } from './kill.mjs';

const run = new KillRun();
before(() => run.start(['--lookup-ms', '300', '--slow-date-ms', '600']));
after(() => run.stop());

test('EXP Download killed during PDF writes and list saves: only whole PDFs, the list finishes', async () => {
  const serials = Array.from({ length: 12 }, (_, i) => 320001 + i);
  for (const serial of serials) {
    await run.portal.admin(`/admin/seed-exp?ad=2859&serial=${serial}&year=2026&invoice=KL-${serial}`);
  }
  const pdfFolder = path.join(run.app.folder, 'out', 'PDF');
  const openAndStart = async () => {
    await run.app.send('openTool', { tool: 'dl' });
    await run.signInIfAsked();
    await run.app.send('dlStart');
  };
  await run.app.send('openTool', { tool: 'dl' });
  await run.signInIfAsked();
  assert.equal((await run.app.call('dlSet', { text: serials.map((s) => `2859\t${s}\t2026`).join('\n') })).n, serials.length);
  await run.app.send('dlStart');
  await until('the run to start', async () => (await run.state()).running === 'dl');

  const pdfRequests = async () => (await run.portalState()).pdfRequests.length;
  const points = killPoints(({ grows }) => [
    { name: 'PDF requested', at: grows(pdfRequests) },
    { name: 'second PDF requested', at: grows(pdfRequests, 2) },
    { name: 'after 100 ms', at: (s, t) => t >= 100 },
    { name: 'after 800 ms, temporary file left', at: (s, t) => t >= 800,
      decoy: (list) => list.map((r) => ({ ...r, status: 'done', msg: 'not from this list' })) },
  ]);

  const { end } = await run.killLoop({
    tool: 'dl',
    file: 'dl-list.json',
    points,
    rowsOf: (s) => running(s.dl.rows, 'status'),
    restore: (s, saved, what) => {
      assert.deepEqual(running(s.dl.rows, 'status'), [], `${what}: no row running after the restart`);
      assert.deepEqual(s.dl.rows.map((r) => [r.status, r.msg]),
        saved.map((r) => (r.status === 'running' ? ['pending', r.msg] : [r.status, r.msg])), what);
    },
    resume: openAndStart,
  });

  assert.deepEqual(end.dl.rows.map((r) => r.status), serials.map(() => 'done'));
  assert.deepEqual(checkPdfs(pdfFolder).sort(), serials.map((s) => `EXP_${s}_2026_KL-${s}.pdf`).sort());
  const parts = fs.readdirSync(pdfFolder).filter((n) => !n.endsWith('.pdf'));
  if (parts.length) console.log(`cut-off PDF writes left beside the PDFs: ${parts.join(', ')}`);
});
