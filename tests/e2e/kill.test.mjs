// The real binary killed with SIGKILL at many points of EXP Issue, Duplicate and Download runs, then
// started again on the same folder: the saved files parse, a left-over temporary file is not taken
// for data, the row that was running is reset, Start finishes the job, and the practice portal holds
// no row created or applied twice apart from the rows in flight at a kill.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until, tempFolder } from './harness.mjs';
import { ISSUE_HEAD, issueRow, DUP_HEAD, dupRow, writeBook, readBook } from './sheets.mjs';

let portal;
let app;
const killsRun = {};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const portalState = () => portal.admin('/admin/state', 'GET');
const state = () => app.state();

before(async () => {
  portal = await startPortal(['--lookup-ms', '300', '--slow-date-ms', '600']);
});

after(async () => {
  await app?.stop();
  portal?.stop();
  const total = Object.values(killsRun).reduce((a, b) => a + b, 0);
  console.log(`kill points run: ${total} (${Object.entries(killsRun).map(([k, n]) => `${k} ${n}`).join(', ')})`);
});

// Every JSON file of the data folder parses; a temporary file left by a cut-off save is listed.
function checkDataFolder(dir) {
  const names = fs.readdirSync(dir);
  for (const name of names.filter((n) => n.endsWith('.json'))) {
    const text = fs.readFileSync(path.join(dir, name), 'utf8');
    assert.doesNotThrow(() => JSON.parse(text), `${name} does not parse: ${JSON.stringify(text.slice(0, 200))}`);
  }
  return names.filter((n) => n.endsWith('.tmp'));
}

// A complete but different job left as the temporary file, as a kill between write and rename
// leaves it: the restart must take the renamed file, never this one.
function leaveDecoy(dir, file, change) {
  const saved = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
  fs.writeFileSync(path.join(dir, file + '.tmp'), JSON.stringify(change(saved)));
}

// Every file with a .pdf name in the folder is a whole PDF.
function checkPdfs(folder) {
  if (!fs.existsSync(folder)) return [];
  const names = fs.readdirSync(folder).filter((n) => n.toLowerCase().endsWith('.pdf'));
  for (const name of names) {
    const bytes = fs.readFileSync(path.join(folder, name));
    assert.equal(bytes.subarray(0, 5).toString(), '%PDF-', `${name} starts as a PDF`);
    assert.match(bytes.subarray(-32).toString('latin1'), /%%EOF\s*$/, `${name} is whole`);
  }
  return names;
}

// Polls the run until `point` says so, keeping the states seen; SIGKILLs formiqa at once and answers
// the rows that were running in the last 2 s before the kill (the rows in flight).
async function killAt(point, key, ms = 60000) {
  const seen = [];
  const started = Date.now();
  for (;;) {
    const s = await state().catch(() => null);
    if (s) seen.push({ at: Date.now(), s });
    if (await Promise.resolve().then(() => point(s, Date.now() - started)).catch(() => false)) break;
    if (s && s.running === '') throw new Error('the run ended before the kill point');
    if (Date.now() - started > ms) throw new Error('the kill point was never reached');
    await sleep(30);
  }
  await app.kill();
  const recent = seen.filter((x) => x.at > Date.now() - 2000);
  const inFlight = new Set();
  for (const { s } of recent.length ? recent : seen.slice(-1)) {
    for (const r of key(s)) inFlight.add(r);
  }
  return [...inFlight];
}

async function signInIfAsked() {
  await until('a portal page', async () => (await state()).page.portal, 30000);
  if ((await state()).page.isLogin) await signIn(app.page);
  return until('the session', async () => (await state()).page.session);
}

function runEnded() {
  return until('the run to end', async () => {
    const s = await state();
    return s.running === '' && s;
  }, 120000);
}

// A run of `tool` with kill points: each kill is followed by a restart on the same folder, the
// checks of the restored job against its saved file, and Start again; the last Start runs to the end.
// Answers the end state and, per row, how many kills found it in flight.
async function killLoop({ tool, file, points, restore, resume, rowsOf }) {
  const inFlight = new Map();
  for (const [i, { name, at, decoy }] of points.entries()) {
    const rows = await killAt(at, rowsOf);
    for (const r of rows) inFlight.set(r, (inFlight.get(r) ?? 0) + 1);
    const dir = app.dataDir;
    checkDataFolder(dir);
    if (decoy) leaveDecoy(dir, file, decoy);
    const saved = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
    checkPdfs(path.join(app.folder, 'out', 'PDF'));

    app = await startFormiqa(portal.url, {}, app.folder);
    const s = await state();
    assert.equal(s.running, '');
    restore(s, saved, `${tool} kill ${i + 1} (${name})`);
    await resume();
    await until('the run to start', async () => (await state()).running === tool);
  }
  killsRun[tool] = points.length;
  const end = await runEnded();
  checkDataFolder(app.dataDir);
  return { end, inFlight };
}

// Each key at most once in the portal's store, plus once per kill that found its row in flight.
function assertNoDoubles(counts, keys, inFlight, what) {
  for (const [i, key] of keys.entries()) {
    const n = counts(key);
    assert.ok(n >= 1, `${what} ${key}: never reached the portal`);
    assert.ok(n <= 1 + (inFlight.get(i) ?? 0), `${what} ${key}: ${n} times, in flight at ${inFlight.get(i) ?? 0} kills`);
  }
}

const running = (rows, field = 'st') => rows.flatMap((r, i) => (r[field] === 'running' ? [i] : []));
// A test that holds once `read` has grown by `by` from its value at the first call.
const grows = async (read, by = 1) => { const first = await read(); return async () => (await read()) >= first + by; };

test('EXP Issue killed while filling, after Create, during PDF writes and saves', async () => {
  const contracts = Array.from({ length: 6 }, (_, i) => `LC-40${i + 1}`);
  const sheetRows = contracts.map((c, i) => issueRow(i + 1, c));
  const createdOf = async () => (await portalState()).created;

  app = await startFormiqa(portal.url);
  fs.mkdirSync(app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, 'config.json'),
    JSON.stringify({ filler: { contract_wait: 2200, result_wait: 8000, row_gap: 50 } }));
  const book = path.join(app.folder, 'kill issue.xlsx');
  await writeBook(book, ISSUE_HEAD, sheetRows);
  assert.equal(await app.call('loadRows', { rows: await readBook(book, ISSUE_HEAD.length), src: 'kill issue.xlsx' }), true);

  const openFormAndStart = async () => {
    await app.send('openTool', { tool: 'issue' });
    const session = await signInIfAsked();
    await app.page.goto(`${portal.origin}/ords/f?p=112:419:${session}`);
    await until('the form', async () => { const s = await state(); return s.page.hasForm && s.formUrl; });
    await app.send('issueStart');
  };
  await openFormAndStart();
  await until('the run to start', async () => (await state()).running === 'issue');

  // Kill points: each is reached from a fresh Start (`t` is the time since polling began).
  let grown;
  const points = [
    { name: 'contract typed', at: async () => (await app.page.inputValue('#P419_TOS_NO')) !== '' },
    { name: 'EXP just created', at: async () => (grown ??= await grows(async () => (await createdOf()).length))() },
    { name: 'PDF requested', at: async () => (grown ??= await grows(async () => (await portalState()).pdfRequests.length))() },
    { name: 'after 300 ms', at: (s, t) => t >= 300 },
    { name: 'after 3.2 s, temporary file left', at: (s, t) => t >= 3200,
      decoy: (job) => ({ ...job, idx: 5, st: Object.fromEntries(contracts.map((c, i) => [i, 'done'])) }) },
  ].map((p) => ({ ...p, at: async (s, t) => { const hit = await p.at(s, t); if (hit) grown = undefined; return hit; } }));

  const { end, inFlight } = await killLoop({
    tool: 'issue',
    file: 'issue-job.json',
    points,
    rowsOf: (s) => running(s.issue.rows),
    restore: (s, saved, what) => {
      assert.deepEqual(running(s.issue.rows), [], `${what}: no row running after the restart`);
      assert.equal(s.issue.idx, saved.idx, what);
      assert.deepEqual(s.issue.rows.map((r) => r.st),
        contracts.map((c, i) => (saved.st[i] === 'running' ? '' : saved.st[i] ?? '')), what);
      assert.deepEqual(s.issue.rows.map((r) => r.exp), contracts.map((c, i) => saved.res[i] ?? ''), what);
    },
    resume: openFormAndStart,
  });

  assert.deepEqual(end.issue.rows.map((r) => r.st), contracts.map(() => 'done'));
  const created = await createdOf();
  assertNoDoubles((c) => created.filter((e) => e.contract === c).length, contracts, inFlight, 'contract');
  for (const [i, row] of end.issue.rows.entries()) {
    assert.ok(created.some((e) => e.contract === contracts[i] && e.exp === row.exp), `row ${i + 1}: ${row.exp} was created for it`);
  }
  assert.ok(checkPdfs(path.join(app.folder, 'out', 'PDF')).length > 0);
  // A kill after the row's EXP was saved and before its PDF was written leaves that row without a
  // PDF: later runs skip rows that have an EXP number (the Download tool fetches it).
  const noPdf = end.issue.rows.filter((r) => r.pdf === '').length;
  if (noPdf) console.log(`EXP Issue rows left without a PDF by a kill: ${noPdf}`);
  await app.stop();
  app = undefined;
});

test('EXP Duplicate killed while filling, after Apply Changes and during saves', async () => {
  const serials = Array.from({ length: 6 }, (_, i) => String(310001 + i));
  for (const serial of serials) await portal.admin(`/admin/seed-exp?ad=2859&serial=${serial}&year=2026`);
  const savedOf = async () => (await portalState()).saved;

  app = await startFormiqa(portal.url);
  fs.mkdirSync(app.dataDir, { recursive: true });
  fs.writeFileSync(path.join(app.dataDir, 'config.json'), JSON.stringify({ dup: { row_gap: 100, date_wait: 6000 } }));
  const book = path.join(app.folder, 'kill dup.xlsx');
  await writeBook(book, DUP_HEAD, serials.map((s) => dupRow(s, '')));
  assert.equal(await app.call('dupLoad', { rows: await readBook(book, DUP_HEAD.length), src: 'kill dup.xlsx' }), true);

  const openAndStart = async () => {
    await app.send('openTool', { tool: 'dup' });
    await signInIfAsked();
    await app.send('openDupPage');
    await until('the Duplicate Reporting page', async () => { const s = await state(); return s.page.hasDup && s.dupUrl; });
    await app.send('dupStart');
  };
  await openAndStart();
  await until('the run to start', async () => (await state()).running === 'dup');

  let grown;
  const points = [
    { name: 'item being filled', at: async () => (await app.page.inputValue('#P3_AMOUNT_INV_CUSTOMS')) === '12345.50' },
    { name: 'report just applied', at: async () => (grown ??= await grows(async () => (await savedOf()).length))() },
    { name: 'after 200 ms', at: (s, t) => t >= 200 },
    { name: 'after 2.5 s, temporary file left', at: (s, t) => t >= 2500,
      decoy: (job) => ({ ...job, idx: 5, st: Object.fromEntries(serials.map((c, i) => [i, 'done'])) }) },
  ].map((p) => ({ ...p, at: async (s, t) => { const hit = await p.at(s, t); if (hit) grown = undefined; return hit; } }));

  const { end, inFlight } = await killLoop({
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
  await app.stop();
  app = undefined;
});

test('EXP Download killed during PDF writes and list saves: only whole PDFs, the list finishes', async () => {
  const serials = Array.from({ length: 12 }, (_, i) => 320001 + i);
  for (const serial of serials) {
    await portal.admin(`/admin/seed-exp?ad=2859&serial=${serial}&year=2026&invoice=KL-${serial}`);
  }
  app = await startFormiqa(portal.url);
  const pdfFolder = path.join(app.folder, 'out', 'PDF');
  const openAndStart = async () => {
    await app.send('openTool', { tool: 'dl' });
    await signInIfAsked();
    await app.send('dlStart');
  };
  await app.send('openTool', { tool: 'dl' });
  await signInIfAsked();
  assert.equal((await app.call('dlSet', { text: serials.map((s) => `2859\t${s}\t2026`).join('\n') })).n, serials.length);
  await app.send('dlStart');
  await until('the run to start', async () => (await state()).running === 'dl');

  let grown;
  const points = [
    { name: 'PDF requested', at: async () => (grown ??= await grows(async () => (await portalState()).pdfRequests.length))() },
    { name: 'second PDF requested', at: async () => (grown ??= await grows(async () => (await portalState()).pdfRequests.length, 2))() },
    { name: 'after 100 ms', at: (s, t) => t >= 100 },
    { name: 'after 800 ms, temporary file left', at: (s, t) => t >= 800,
      decoy: (list) => list.map((r) => ({ ...r, status: 'done', msg: 'not from this list' })) },
  ].map((p) => ({ ...p, at: async (s, t) => { const hit = await p.at(s, t); if (hit) grown = undefined; return hit; } }));

  const { end } = await killLoop({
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
