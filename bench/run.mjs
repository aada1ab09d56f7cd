// node bench/run.mjs BUILD_DIR
// Runs the benchmarks against the practice portal and prints one table of figures against their
// targets; the same table goes to bench/last-run.md. Figures are measurements: a figure over its
// target is reported, not failed. The exit code is non-zero only when a measurement could not run.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawnPortal } from '../portal-sim/start_portal.mjs';
import { run as runSheetReader } from './sheet_reader.mjs';
import { run as runIssueRows } from './issue_rows.mjs';
import { run as runIssuePace } from './issue_pace.mjs';
import { run as runDupPace } from './dup_pace.mjs';
import { run as runPanelRender } from './panel_render.mjs';
import { run as runStartup } from './startup.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] || 'build');
const binaries = {
  portal: path.join(buildDir, 'portal-sim', 'formiqa-portal'),
  steps: path.join(buildDir, 'bench', 'formiqa-bench-steps'),
  pdf: path.join(buildDir, 'bench', 'formiqa-bench-pdf'),
  ledger: path.join(buildDir, 'bench', 'formiqa-bench-ledger'),
  merge: path.join(buildDir, 'bench', 'formiqa-bench-merge'),
  workbook: path.join(buildDir, 'bench', 'formiqa-bench-workbook'),
  host: path.join(buildDir, 'formiqa'),
};
const rounds = 1000;
const idleSeconds = 3;

const started = [];  // every child this script started, ended on the way out
const tempDirs = [];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function tempDir(name) {
  const dir = mkdtempSync(path.join(os.tmpdir(), `formiqa-bench-${name}-`));
  tempDirs.push(dir);
  return dir;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function cleanUp() {
  for (const child of started) {
    if (child.exitCode === null && child.signalCode === null) {
      try {
        if (child.groupOwner) process.kill(-child.pid, 'SIGKILL');
        else process.kill(child.pid, 'SIGTERM');
      } catch { /* already gone */ }
    }
  }
  for (const dir of tempDirs) rmSync(dir, { recursive: true, force: true });
}
process.on('exit', cleanUp);
for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => process.exit(1));

// The practice portal on a free port; resolves with its start address.
let portal;
async function startPortal() {
  const { child, url } = await spawnPortal(binaries.portal);
  started.push(child);
  portal = child;
  return url;
}

// Runs a bench program to its end; its result is the last line it prints, one JSON object.
function lastJsonLine(binary, args) {
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  started.push(child);
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => {
      const last = out.trim().split('\n').pop();
      if (code !== 0 || !last) reject(new Error(`${path.basename(binary)} exited with ${code}`));
      else resolve(JSON.parse(last));
    });
  });
}

// Step round trips, bare evaluates and snapshots: one JSON line from formiqa-bench-steps.
function runSteps(portalUrl) {
  return lastJsonLine(binaries.steps, [portalUrl, String(rounds)]);
}

// invoiceFromPDF beside a pdftotext process, and both readings per corpus file beside
// `pdftotext -layout`: one JSON line from formiqa-bench-pdf.
const pdfCorpus = path.join(here, '..', 'tests', 'fixtures', 'pdfs');
function runPdf() {
  return lastJsonLine(binaries.pdf, ['5000', '30', pdfCorpus]);
}

// The submissions ledger per row, with 100 and 10,000 rows before it: one JSON line from
// formiqa-bench-ledger, its files in a folder of the data folder's kind (on the disk, not in memory).
function runLedger() {
  return lastJsonLine(binaries.ledger, [tempDir('ledger')]);
}

// "Merge into one PDF" on 500 EXP PDFs of page 482's kind, read from the disk: one JSON line from
// formiqa-bench-merge.
function runMerge() {
  return lastJsonLine(binaries.merge, [tempDir('merge'), '500']);
}

function mergeRows(merge) {
  return [[`Merge into one PDF: ${merge.files} EXP PDFs (${mb(merge.inputBytes)}) into one of ${merge.pages} pages, ` +
    'read from the disk, bookmarks, written', `${(merge.ms / 1000).toFixed(2)} s · peak ${merge.peakMB.toFixed(1)} MB`,
    '—', `reference (${(merge.ms / merge.files).toFixed(2)} ms per PDF; output ${mb(merge.outputBytes)})`]];
}

// The cost per row must not grow with the rows before it: 10,000 rows beside 100.
function ledgerRows({ ledger: [short, long] }) {
  const growth = (a, b) => b / a;
  const append = growth(short.pressAndOutcome_p50_us, long.pressAndOutcome_p50_us);
  const load = growth(short.loadAndMarkPerRow_us, long.loadAndMarkPerRow_us);
  return [
    ['Submissions ledger: a press and its outcome appended, each on the disk, p50 at 100 / 10,000 rows',
      `${us(short.pressAndOutcome_p50_us)} / ${us(long.pressAndOutcome_p50_us)}`, '10,000 rows ≤ 1.5× 100 rows',
      `${append.toFixed(2)}×: ${within(append / 1.5)}`],
    ['Submissions ledger: read and rows marked on loading, per row, at 100 / 10,000 rows',
      `${short.loadAndMarkPerRow_us.toFixed(1)} µs / ${long.loadAndMarkPerRow_us.toFixed(1)} µs`,
      '10,000 rows ≤ 1.5× 100 rows', `${load.toFixed(2)}×: ${within(load / 1.5)}`],
  ];
}

// The result workbook of a 10,000-row EXP Issue job, as a run writes it after each row, beside its
// CSV: one JSON line from formiqa-bench-workbook, its files on the disk.
function runWorkbook() {
  return lastJsonLine(binaries.workbook, [tempDir('workbook')]);
}

function workbookRows(book) {
  const rows = book.rows.toLocaleString('en-US');
  return [
    [`Result workbook written, ${rows} rows × ${book.columns} columns, p50 beside the result CSV`,
      `${book.workbook_p50_ms.toFixed(0)} ms vs ${book.csv_p50_ms.toFixed(0)} ms (${(book.workbook_p50_ms / book.csv_p50_ms).toFixed(1)}×)`,
      '—', `${mb(book.workbook_bytes)} file`],
    [`Result workbook, ${rows} rows: peak memory of the writing process before / after`,
      `${mb(book.peak_before_bytes)} / ${mb(book.peak_after_bytes)}`, '—',
      `+${mb(book.peak_after_bytes - book.peak_before_bytes)}`],
  ];
}

function statusField(pid, field) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = status.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))?.[1];
  if (!kb) throw new Error(`no ${field} for process ${pid}`);
  return Number(kb) * 1024;
}

// The real program, headless on its home page: the resident memory of the host process alone.
async function hostIdleRSS(portalUrl) {
  const home = tempDir('home');
  const data = tempDir('data');
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    FORMIQA_HEADLESS: '1',
    FORMIQA_DATA_DIR: data,
    FORMIQA_OUT_DIR: path.join(home, 'out'),
    FORMIQA_PORTAL: portalUrl,
  };
  delete env.FORMIQA_DEVTOOLS_PORT;
  delete env.FORMIQA_DEBUG;
  // Its own process group, so the browser it starts can be ended with it.
  const child = spawn(binaries.host, [], { env, stdio: 'ignore', detached: true });
  child.groupOwner = true;
  started.push(child);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    const logFile = path.join(data, 'app.log');
    for (let i = 0; i < 100 && !(existsSync(logFile) && /Formiqa .* start/.test(readFileSync(logFile, 'utf8'))); i++) {
      if (child.exitCode !== null) throw new Error(`formiqa exited with ${child.exitCode}`);
      await sleep(100);
    }
    await sleep(idleSeconds * 1000);
    if (child.exitCode !== null) throw new Error(`formiqa exited with ${child.exitCode}`);
    return { rss: statusField(child.pid, 'VmRSS'), peak: statusField(child.pid, 'VmHWM') };
  } finally {
    if (child.exitCode === null) process.kill(child.pid, 'SIGTERM');
    await Promise.race([exited, sleep(5000)]);
    // The browser outlives a killed host for a moment; wait for the group, then make sure.
    for (let i = 0; i < 50 && alive(-child.pid); i++) {
      if (i === 10) process.kill(-child.pid, 'SIGTERM');
      await sleep(100);
    }
    if (alive(-child.pid)) process.kill(-child.pid, 'SIGKILL');
  }
}

function machine() {
  const cpuinfo = readFileSync('/proc/cpuinfo', 'utf8');
  const cpu = cpuinfo.match(/^model name\s*:\s*(.+)$/m)?.[1]?.trim() ?? 'unknown CPU';
  let browser = 'unknown';
  try {
    browser = execFileSync(process.env.FORMIQA_BROWSER || 'chromium', ['--version'], {
      encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'],
    }).trim();
  } catch { /* reported as unknown */ }
  return { cpu, cores: os.availableParallelism?.() ?? os.cpus().length, kernel: `${os.type()} ${os.release()}`, browser };
}

const us = (v) => `${v.toFixed(0)} µs`;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;
const within = (ratio) => (ratio <= 1 ? 'within' : 'OVER');

function tableRows(steps, rss, pdf) {
  const pollRatio = steps.poll.p50_us / steps.evaluate.p50_us;
  const snapLimit = 5_000;
  const rssLimit = 20 * 1048576;
  return [
    ['Step round trip p50 (runStep "poll")', us(steps.poll.p50_us), '≤ 1.5× bare evaluate p50',
      `${pollRatio.toFixed(2)}× bare: ${within(pollRatio / 1.5)}`],
    ['Step round trip p99', us(steps.poll.p99_us), '—', `${(steps.poll.p99_us / steps.evaluate.p99_us).toFixed(2)}× bare p99`],
    ['Bare Runtime.evaluate("1") p50', us(steps.evaluate.p50_us), '—', 'reference'],
    ['Bare Runtime.evaluate("1") p99', us(steps.evaluate.p99_us), '—', 'reference'],
    ['Binding echo p50 (step path, no page dispatcher)', us(steps.echo.p50_us), '—',
      `${(steps.echo.p50_us / steps.evaluate.p50_us).toFixed(2)}× bare`],
    [`Snapshot text p50: push, boot and state (${steps.logLines} log lines, ${steps.issueRows} issue rows)`,
      us(steps.snapshot.p50_us), '≤ 5 ms',
      `${(steps.snapshot.p50_us / snapLimit * 100).toFixed(1)} % of target: ${within(steps.snapshot.p50_us / snapLimit)}`],
    ['Host RSS idle on the home page (browser excluded)', mb(rss.rss), '≤ 20 MB',
      `${(rss.rss / rssLimit * 100).toFixed(0)} % of target: ${within(rss.rss / rssLimit)}`],
    pdfRow(pdf),
  ];
}

function pdfRow(pdf) {
  const measure = `invoiceFromPDF p50 on a ${kb(pdf.pdfBytes)} EXP PDF (page 482's)`;
  const figure = us(pdf.invoiceFromPDF.p50_us);
  const target = '≥ 50× faster than `pdftotext FILE -`';
  if (!pdf.pdftotext) return [measure, figure, target, 'not measured: pdftotext is not installed'];
  const speed = pdf.pdftotext.p50_us / pdf.invoiceFromPDF.p50_us;
  return [measure, figure, target,
    `${speed.toFixed(0)}× faster than pdftotext ${(pdf.pdftotext.p50_us / 1000).toFixed(1)} ms: ${speed >= 50 ? 'within' : 'OVER'}`];
}

// Per corpus file: the literal-string reading, the page reading and `pdftotext -layout`.
function pdfCorpusRows(pdf) {
  return (pdf.corpus ?? []).map((f) => {
    const literal = `literal ${us(f.literal.p50_us)} (${f.literalFound || 'no number'})`;
    const measure = `PDF corpus ${f.file} (${kb(f.bytes)}): literal strings / page reading / pdftotext -layout`;
    const figure = `${literal} · pages ${us(f.pages.p50_us)}`;
    const target = 'page reading ≥ 10× faster than `pdftotext -layout FILE -`';
    if (!f.pdftotextLayout) return [measure, figure, target, 'not measured: pdftotext is not installed'];
    const speed = f.pdftotextLayout.p50_us / f.pages.p50_us;
    return [measure, `${figure} · pdftotext ${(f.pdftotextLayout.p50_us / 1000).toFixed(1)} ms`, target,
      `${speed.toFixed(0)}×: ${speed >= 10 ? 'within' : 'OVER'}`];
  });
}

function textTable(header, rows) {
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (cells) => cells.map((c, i) => c.padEnd(widths[i])).join('  ');
  return [line(header), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.map(line)].join('\n');
}

function markdownTable(header, rows) {
  const line = (cells) => `| ${cells.join(' | ')} |`;
  return [line(header), line(header.map(() => '---')), ...rows.map(line)].join('\n');
}

async function main() {
  for (const [name, file] of Object.entries(binaries))
    if (!existsSync(file)) throw new Error(`${name} binary missing: ${file} (build first)`);

  const host = machine();
  let steps, rss, pdf, issue;
  try {
    const portalUrl = await startPortal();
    console.error(`portal: ${portalUrl}`);
    console.error(`measuring ${rounds} step round trips, bare evaluates, binding echoes and snapshots…`);
    steps = await runSteps(portalUrl);
    console.error(`measuring the host's memory after ${idleSeconds} s on the home page…`);
    rss = await hostIdleRSS(portalUrl);
  } finally {
    if (portal && portal.exitCode === null && portal.signalCode === null) {
      const gone = new Promise((resolve) => portal.once('exit', resolve));
      portal.kill('SIGTERM');
      await gone;
    }
  }

  console.error('measuring invoiceFromPDF beside pdftotext…');
  pdf = await runPdf();
  console.error('measuring the submissions ledger with 100 and 10,000 rows…');
  const ledger = await runLedger();
  console.error('measuring Merge into one PDF on 500 EXP PDFs…');
  const merge = await runMerge();
  console.error('measuring the result workbook of 10,000 rows beside its CSV…');
  const workbook = await runWorkbook();
  console.error('measuring the host time of EXP Issue rows on the practice portal…');
  issue = await runIssueRows(buildDir);
  console.error('measuring EXP Issue rows per hour, "ready" beside "fixed", with realistic portal latencies…');
  const pace = await runIssuePace(buildDir);
  console.error('measuring Duplicate Reporting rows per hour, "ready" beside "fixed", with realistic portal latencies…');
  const dupPace = await runDupPace(buildDir);
  console.error('measuring the spreadsheet reader beside SheetJS…');
  const sheetRows = await runSheetReader(buildDir);
  console.error('measuring the side panel\'s render time on a 5,000-row run…');
  const panel = await runPanelRender(buildDir);
  console.error('measuring the start-up to the home page beside the browser\'s own…');
  const startup = await runStartup(buildDir);

  const header = ['Measure', 'Figure', 'Target', 'Ratio / verdict'];
  const rows = [...tableRows(steps, rss, pdf), ...pdfCorpusRows(pdf), ...ledgerRows(ledger), ...mergeRows(merge), ...workbookRows(workbook), ...issue.rows, ...pace.rows, ...dupPace.rows, ...sheetRows, ...panel.rows, ...startup.rows];
  const notes = [
    `Poll answer: ${steps.pollBytes} bytes; snapshot: ${steps.snapshotBytes} bytes; ${steps.rounds} rounds each.`,
    `Snapshot: ${steps.snapshotNote}.`,
    `Host peak RSS (VmHWM) during start-up: ${mb(rss.peak)}.`,
    pdf.pdftotext
      ? `PDF: invoiceFromPDF median of ${pdf.invoiceFromPDF.runs} calls on the PDF in memory; pdftotext median of ` +
        `${pdf.pdftotext.runs} runs of \`pdftotext FILE -\` (start, read its output, wait), p90 ${(pdf.pdftotext.p90_us / 1000).toFixed(1)} ms.`
      : 'PDF: pdftotext was not found on PATH (poppler-utils, installed by `make setup`), so no comparison was made.',
    'PDF corpus (tests/fixtures/pdfs): medians of 1000 calls per reading on the file in memory (the literal reading with the ' +
      'number it finds, which invoiceFromPDF keeps; the page reading runs only when it finds none) and of 30 ' +
      '`pdftotext -layout FILE -` runs.',
    ...issue.notes,
    ...pace.notes,
    ...dupPace.notes,
    ...panel.notes,
    ...startup.notes,
  ];
  const machineLine = `${host.cpu}, ${host.cores} cores, ${host.kernel}, ${host.browser}, Node ${process.version}`;

  console.log(`Machine: ${machineLine}\n`);
  console.log(textTable(header, rows));
  console.log(`\n${notes.join('\n')}`);

  const when = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
  const markdown = [
    '# Benchmark: last run',
    '',
    `Run ${when} with \`make bench\` on: ${machineLine}.`,
    '',
    markdownTable(header, rows),
    '',
    ...notes.map((n) => `- ${n}`),
    '',
    'Raw figures of `formiqa-bench-steps`, `formiqa-bench-pdf`, `formiqa-bench-ledger` (microseconds), `formiqa-bench-workbook` (milliseconds, bytes) and of the issue rows, the issue and duplicate paces (each row’s span and portal time), the panel and the start-up (milliseconds):',
    '',
    '```json',
    JSON.stringify(steps),
    JSON.stringify(pdf),
    JSON.stringify(ledger),
    JSON.stringify(workbook),
    JSON.stringify({ ...issue.raw, perRow: issue.raw.perRow.map((r) => ({ ...r, portal: Math.round(r.portal), host: Math.round(r.host), pauses: Math.round(r.pauses) })) }),
    JSON.stringify({ ready: pace.raw.ready.perRow, fixed: pace.raw.fixed.perRow }),
    JSON.stringify({ ready: dupPace.raw.ready.perRow, fixed: dupPace.raw.fixed.perRow }),
    JSON.stringify(panel.raw),
    JSON.stringify(startup.raw),
    '```',
    '',
  ].join('\n');
  writeFileSync(path.join(here, 'last-run.md'), markdown);
}

main().catch((error) => {
  console.error(`bench: ${error.message}`);
  process.exitCode = 1;
});
