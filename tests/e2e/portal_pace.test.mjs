// The EXP Issue run at the portal's own pace: on practice portals whose contract lookup, date
// pickers and Create answer the ways real portals do, every created EXP holds exactly its row's
// values, whether the fill waits for the portal ("ready") or pauses the whole contract_wait ("fixed").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, openIssueForm } from './harness.mjs';
import { ISSUE_HEAD, ISSUE_FIELDS, issueRow, writeBook, readBook } from './sheets.mjs';

// Signs in, opens the EXP Issue form, loads `rows` and runs them to the end; answers the state
// and the EXPs the portal stored.
async function runOn(portalArgs, filler, rows) {
  const portal = await startPortal(portalArgs);
  const app = await startFormiqa(portal.url);
  try {
    fs.mkdirSync(app.dataDir, { recursive: true });
    fs.writeFileSync(path.join(app.dataDir, 'config.json'),
      JSON.stringify({ filler: { result_wait: 8000, row_gap: 50, ...filler } }));
    await openIssueForm(app, portal);
    const file = path.join(app.folder, 'pace.xlsx');
    await writeBook(file, ISSUE_HEAD, rows);
    assert.equal(await app.call('loadRows', { rows: await readBook(file, ISSUE_HEAD.length), src: 'pace.xlsx' }), true);
    const state = await app.runToEnd('issueStart', {}, 'issue', 120000);
    const created = (await portal.admin('/admin/state', 'GET')).created;
    return { state, created };
  } finally {
    await app.stop();
    portal.stop();
  }
}

const cases = [
  { name: 'a lookup made of two chained requests', portal: ['--lookup-ms', '600', '--lookup-requests', '2'],
    filler: { contract_wait: 3500 } },
  { name: 'a lookup answering after 3 s, within contract_wait 3500', portal: ['--lookup-ms', '3000'],
    filler: { contract_wait: 3500 } },
  { name: 'a contract box whose Enter starts no request: the whole contract_wait',
    portal: ['--lookup-delay-ms', '1500', '--lookup-ms', '300'], filler: { contract_wait: 3500 } },
  // The lookup starts after the fields were set and its answer overwrites two of them: the read
  // back sets them again before Create.
  { name: 'a lookup answer that overwrites filled fields',
    portal: ['--lookup-delay-ms', '1500', '--lookup-ms', '1200'], filler: { contract_wait: 2000 } },
  { name: 'a date picker built 4 s after the form', portal: ['--lookup-ms', '300', '--slow-date-ms', '4000'],
    filler: { contract_wait: 3500 } },
  { name: 'realistic latencies: lookups of 600–1,500 ms, Create answering after 800 ms',
    portal: ['--lookup-ms', '600-1500', '--submit-ms', '800'], filler: { contract_wait: 3500 } },
  { name: '"fixed": the whole pauses, as before', portal: ['--lookup-ms', '300'],
    filler: { contract_wait: 2200, wait_mode: 'fixed' } },
];

for (const c of cases) {
  test(c.name, async () => {
    const rows = [issueRow(1, 'LC-2001'), issueRow(2, 'LC-2002')];
    const { state, created } = await runOn(c.portal, c.filler, rows);
    assert.deepEqual(state.issue.rows.map((r) => [r.st, r.msg]), [['done', ''], ['done', '']]);
    assert.deepEqual(created.map((e) => e.contract), ['LC-2001', 'LC-2002']);
    for (const [i, exp] of created.entries()) {
      for (const [col, label] of ISSUE_FIELDS) assert.equal(exp.fields[label], rows[i][col], `${exp.contract} ${label}`);
    }
  });
}
