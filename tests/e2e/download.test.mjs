// The EXP Download tool with the real binary against the practice portal: pasted lines become PDFs
// in the PDF folder, named by invoice number, through the portal's own page in the clerk's session.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startPortal, startFormiqa, signIn, until, tempFolder } from './harness.mjs';

let portal;
let app;
let pdfFolder;

const state = () => app.state();

async function runDownload(on = app) {
  await on.call('dlStart');
  return on.runEnded(120000);
}

// The Download tab on a portal page in the clerk's session; a browser profile kept from an earlier
// start may still be signed in.
async function openDownloads(on) {
  await on.send('openTool', { tool: 'dl' });
  await until('a portal page', async () => (await on.state()).page.portal, 30000);
  if ((await on.state()).page.isLogin) await signIn(on.page);
  await until('a portal page with its session', async () => (await on.state()).page.session);
}

// How often the portal answered an EXP's page 482 with the given kind of answer.
async function answers(exp18, kind) {
  const { pdfRequests } = await portal.admin('/admin/state', 'GET');
  return pdfRequests.filter((r) => r.exp18 === exp18 && r.answer === kind).length;
}

before(async () => {
  portal = await startPortal();
  await portal.admin('/admin/seed-exp?ad=2859&serial=42&year=2026');  // no invoice in its PDF
  app = await startFormiqa(portal.url);
  pdfFolder = path.join(app.folder, 'out', 'PDF');
  await app.send('openTool', { tool: 'dl' });
  await app.page.waitForSelector('#P101_PASSWORD');
  await signIn(app.page);
  await until('a portal page with its session', async () => (await state()).page.session);
});

after(async () => {
  await app?.stop();
  portal?.stop();
});

test('pasted lines: each PDF saved under its invoice number, one already there skipped, the iframe page followed', async () => {
  fs.mkdirSync(pdfFolder, { recursive: true });
  fs.writeFileSync(path.join(pdfFolder, 'EXP_138584_2026_KEPT.pdf'), '%PDF-1.4 kept');
  await portal.admin('/admin/pdf-mode?mode=iframe');

  const pasted = [
    '2859\t138582\t2026\tINV/A-1 ',  // invoice from the list, made file-name safe
    'AD code\tSerial\tYear',         // a heading line, skipped
    '2859\t1234567\t2026',           // a serial of 7 digits: bad
    '2859\t138583\t2026',            // invoice read from the PDF
    '000028591385842026',            // already in the folder
    '2859\t42\t2026',                // no invoice anywhere
    '2859\t999999\t2026',            // not this exporter's EXP
  ].join('\n');
  const set = await app.call('dlSet', { text: pasted });
  assert.equal(set.n, 5);
  assert.deepEqual(set.bad, [3]);

  const s = await runDownload();
  assert.deepEqual(s.dl.rows.map((r) => [r.status, r.msg]), [
    ['done', 'EXP_138582_2026_INV_A-1.pdf'],
    ['done', 'EXP_138583_2026_KTR20268583.pdf'],
    ['done', 'EXP_138584_2026_KEPT.pdf'],
    ['done', 'EXP_000042_2026.pdf'],
    ['failed', "PDF not found (wrong number, or not this exporter's EXP)"],
  ]);
  assert.equal(await answers('000028591385822026', 'iframe'), 1);
  assert.equal(await answers('000028591385822026', 'pdf'), 1);
  assert.equal(await answers('000028591385842026', 'pdf'), 0);
  assert.deepEqual(fs.readdirSync(pdfFolder).sort(), [
    'EXP_000042_2026.pdf', 'EXP_138582_2026_INV_A-1.pdf', 'EXP_138583_2026_KTR20268583.pdf', 'EXP_138584_2026_KEPT.pdf',
  ]);
  const saved = fs.readFileSync(path.join(pdfFolder, 'EXP_138583_2026_KTR20268583.pdf'));
  assert.equal(saved.subarray(0, 5).toString(), '%PDF-');
  assert.equal(s.logs.at(-1).msg, `PDF finished — 4 saved, 1 failed · Folder: ${pdfFolder}`);
  const saveList = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'dl-list.json'), 'utf8'));
  assert.deepEqual(saveList.map((r) => r.status), ['done', 'done', 'done', 'done', 'failed']);

  // Start again: only the failed row is tried.
  const again = await runDownload();
  assert.equal(again.logs.at(-1).msg, `PDF finished — 0 saved, 1 failed · Folder: ${pdfFolder}`);
});

test('Merge into one PDF: the list\'s saved PDFs in order with a bookmark each, the unreadable one left out and named', async () => {
  // The list the test above downloaded: three PDFs from the portal and the one already there, which
  // holds no PDF at all ('%PDF-1.4 kept').
  const before = new Map(fs.readdirSync(pdfFolder).map((name) => [name, fs.readFileSync(path.join(pdfFolder, name))]));
  await app.page.click('#formiqa-panel [data-a="dlMerge"]');
  await until('the merge to start', async () => (await state()).run?.kind === 'merge');
  const s = await app.runEnded(60000);
  assert.deepEqual([s.run.kind, s.run.rows, s.run.done, s.run.failed, s.run.end], ['merge', 4, 3, 1, 'finished']);

  const merged = fs.readdirSync(pdfFolder).filter((name) => !before.has(name));
  assert.equal(merged.length, 1);
  assert.match(merged[0], /^EXP PDFs \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.pdf$/);
  const file = path.join(pdfFolder, merged[0]);
  execFileSync('qpdf', ['--check', file]);
  assert.match(execFileSync('pdfinfo', [file], { encoding: 'utf8' }), /^Pages:\s+3$/m);
  const outline = JSON.parse(execFileSync('qpdf', ['--json=2', '--json-key=outlines', file], { encoding: 'utf8' }));
  assert.deepEqual(outline.outlines.map((o) => [o.title, o.destpageposfrom1]), [
    ['INV/A-1 — 0002859-138582-2026', 1],
    ['KTR20268583 — 0002859-138583-2026', 2],
    ['EXP 0002859-000042-2026', 3],
  ]);
  for (const [name, bytes] of before) assert.ok(fs.readFileSync(path.join(pdfFolder, name)).equals(bytes), `${name} unchanged`);
  const lines = s.logs.map((l) => l.msg);
  assert.ok(lines.includes(`Merged 3 EXP PDFs (3 pages) into ${merged[0]} · Folder: ${pdfFolder}`), lines.join('\n'));
  assert.ok(lines.some((l) => l.startsWith(`Left out of ${merged[0]}: EXP_138584_2026_KEPT.pdf cannot be read as a PDF (`)),
    lines.join('\n'));
});

test('an expired session halts the run at the first row; the rest stay for the next run', async () => {
  await portal.admin('/admin/pdf-mode?mode=direct');
  await app.call('dlClear');
  await app.call('dlSet', { text: '2859\t138582\t2025\n2859\t138583\t2025' });
  await portal.admin('/admin/expire?all=1');

  const s = await runDownload();
  assert.deepEqual(s.dl.rows.map((r) => [r.status, r.msg]), [
    ['failed', 'Portal session expired — log in again'],
    ['pending', ''],
  ]);
  const lines = s.logs.map((l) => l.msg);
  assert.ok(lines.includes('  ✘ EXP 138582/2025: Portal session expired — log in again'), lines.join('\n'));
  assert.equal(lines.at(-1), `PDF finished — 0 saved, 1 failed · Folder: ${pdfFolder}`);
});

test('names of the invoice number alone: each EXP its own PDF, found again after a restart without asking the portal', async () => {
  await portal.admin('/admin/pdf-mode?mode=direct');
  const exps = [[600101, 'NM-1'], [600102, 'NM-2'], [600103, 'NM-3']];
  for (const [serial, invoice] of exps) {
    await portal.admin(`/admin/seed-exp?ad=2859&serial=${serial}&year=2026&invoice=${invoice}`);
  }
  const exp18 = (serial) => `00002859${serial}2026`;
  const folder = tempFolder();
  fs.mkdirSync(path.join(folder, 'data'), { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(folder, 'data', 'config.json'), JSON.stringify({ filler: { pdf_name: '{INV}.pdf' } }));
  const named = path.join(folder, 'out', 'PDF');
  // The first invoice number comes from the list, the others from their PDFs.
  const pasted = '2859\t600101\t2026\tLIST-1\n2859\t600102\t2026\n2859\t600103\t2026';
  const names = ['LIST-1.pdf', 'NM-2.pdf', 'NM-3.pdf'];

  const first = await startFormiqa(portal.url, {}, folder);
  await openDownloads(first);
  await first.call('dlSet', { text: pasted });
  let s = await runDownload(first);
  assert.deepEqual(s.dl.rows.map((r) => [r.status, r.msg]), names.map((n) => ['done', n]));
  assert.deepEqual(fs.readdirSync(named).sort(), names);
  for (const [serial] of exps) assert.equal(await answers(exp18(serial), 'pdf'), 1, `EXP ${serial} fetched once`);
  const bytes = names.map((n) => fs.readFileSync(path.join(named, n)));
  for (const pdf of bytes) assert.equal(pdf.subarray(0, 5).toString(), '%PDF-');
  assert.equal(new Set(bytes.map((b) => b.toString('base64'))).size, 3, 'three different PDFs');
  await first.closeWindow();

  // Started again on the same folder, the same list pasted again; one PDF was deleted meanwhile.
  fs.rmSync(path.join(named, 'NM-3.pdf'));
  const again = await startFormiqa(portal.url, {}, folder);
  try {
    await openDownloads(again);
    await again.call('dlSet', { text: pasted });
    s = await runDownload(again);
    assert.deepEqual(s.dl.rows.map((r) => [r.status, r.msg]), names.map((n) => ['done', n]));
    const lines = s.logs.map((l) => l.msg);
    for (const n of ['LIST-1.pdf', 'NM-2.pdf']) assert.ok(lines.includes(`  PDF already exists: ${n}`), lines.join('\n'));
    assert.equal(lines.at(-1), `PDF finished — 3 saved, 0 failed · Folder: ${named}`);
    assert.deepEqual(await Promise.all(exps.map(([serial]) => answers(exp18(serial), 'pdf'))), [1, 1, 2]);
    assert.deepEqual(fs.readdirSync(named).sort(), names);
    assert.deepEqual(fs.readFileSync(path.join(named, 'NM-3.pdf')), bytes[2]);
  } finally {
    await again.stop();
  }
});
