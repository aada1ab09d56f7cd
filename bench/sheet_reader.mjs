// node bench/sheet_reader.mjs [BUILD_DIR]
// The spreadsheet reader of the page script beside SheetJS (read + sheet_to_json) on the same
// workbook bytes in the same headless page, and parseDelimited on 10 MB of text. Prints a table;
// run(buildDir) answers its rows [measure, figure, target, ratio / verdict] for bench/run.mjs.
// Memory is the page's renderer process: its peak resident size during one reading (the peak
// is reset through /proc/PID/clear_refs just before) minus its size before, in a fresh browser.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import ExcelJS from 'exceljs';
import { chromium } from 'playwright-core';
import { buildSync } from 'esbuild';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const sheetJsPath = path.join(repoRoot, 'node_modules', 'xlsx', 'dist', 'xlsx.full.min.js');
const sizes = [1000, 10000, 50000];
const columns = 25;
const timedRuns = { 1000: 5, 10000: 5, 50000: 2 };
const delimitedBytes = 10 * 1024 * 1024;

// A workbook as a clerk's would be: texts (many repeated), whole and decimal numbers, dates.
async function workbookBytes(rowCount) {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Data');
  ws.addRow(Array.from({ length: columns }, (_, c) => `Heading ${c + 1}`));
  for (let r = 0; r < rowCount; r++) {
    const row = [];
    for (let c = 0; c < columns; c++) {
      switch (c % 5) {
        case 0: row.push(`LC/${2024 + (r % 3)}/${100000 + r}`); break;
        case 1: row.push(['Dhaka', 'Chattogram', 'Khulna', 'Sylhet'][(r + c) % 4]); break;
        case 2: row.push(r * 37 + c); break;
        case 3: row.push(Math.round((r * 1.37 + c) * 100) / 100); break;
        default: row.push(new Date(Date.UTC(2024, r % 12, 1 + (r % 28))));
      }
    }
    ws.addRow(row);
  }
  for (let c = 5; c <= columns; c += 5) ws.getColumn(c).numFmt = 'dd/mm/yyyy';
  return Buffer.from(await wb.xlsx.writeBuffer());
}

// About 10 MB of comma-separated text with quoted cells, doubled quotes and line breaks.
function delimitedText() {
  const lines = [];
  let size = 0;
  for (let r = 0; size < delimitedBytes; r++) {
    const line = `LC/2024/${100000 + r},"Exporter ${r}, Ltd",${r * 37},${(r * 1.37).toFixed(2)},` +
      `01/0${1 + (r % 9)}/2024,"said ""yes""",Dhaka,"two\nlines",${r % 7},USD`;
    lines.push(line);
    size += line.length + 2;
  }
  return lines.join('\r\n');
}

// The page script's readers alone, bundled from web/page/ as the build bundles the page script.
function readerScript() {
  const entry = "import { readXlsx } from './xlsx_workbook.js';\nimport { parseDelimited } from './sheet_delimited.js';\n" +
    'window.__reader = { readXlsx: readXlsx, parseDelimited: parseDelimited };';
  return buildSync({
    stdin: { contents: entry, resolveDir: path.join(repoRoot, 'web/page'), sourcefile: 'bench-entry.js' },
    bundle: true, format: 'iife', target: 'chrome100', banner: { js: "'use strict';" }, write: false, logLevel: 'silent',
  }).outputFiles[0].text;
}

function launch() {
  const exposed = readerScript();
  return chromium.launch({
    executablePath: process.env.FORMIQA_BROWSER || '/usr/bin/chromium',
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []), '--js-flags=--expose-gc'],
  }).then(async (browser) => {
    const page = await browser.newPage();
    await page.addInitScript({ content: exposed });
    await page.goto('about:blank');
    await page.addScriptTag({ path: sheetJsPath });
    return { browser, page };
  });
}

// Puts the bytes into the page as window.__bytes.
async function loadBytes(page, bytes) {
  await page.evaluate((b64) => {
    window.__bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  }, bytes.toString('base64'));
}

// One reading inside the page: its time in ms and the number of rows it gave.
function readOnce(page, which) {
  return page.evaluate(async (reader) => {
    window.gc();
    const start = performance.now();
    let rows;
    if (reader === 'formiqa') {
      rows = await window.__reader.readXlsx(window.__bytes);
    } else {
      const wb = window.XLSX.read(window.__bytes, { type: 'array' });
      rows = window.XLSX.utils.sheet_to_json(wb.Sheets[wb.SheetNames[0]], { header: 1 });
    }
    return { ms: performance.now() - start, rows: rows.length };
  }, which);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Median times of both readers, alternating, after one warm-up reading each.
async function timeBoth(buildDir, bytes, runs) {
  const { browser, page } = await launch();
  try {
    await loadBytes(page, bytes);
    const times = { formiqa: [], sheetjs: [] };
    const rows = {};
    for (let i = 0; i <= runs; i++) {
      for (const which of ['formiqa', 'sheetjs']) {
        const one = await readOnce(page, which);
        rows[which] = one.rows;
        if (i > 0) times[which].push(one.ms);
      }
    }
    if (rows.formiqa !== rows.sheetjs) throw new Error(`row counts differ: ${rows.formiqa} and ${rows.sheetjs}`);
    return { formiqa: median(times.formiqa), sheetjs: median(times.sheetjs), rows: rows.formiqa };
  } finally {
    await browser.close();
  }
}

function statusBytes(pid, field) {
  const kb = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))?.[1];
  return kb ? Number(kb) * 1024 : NaN;
}

async function rendererPids(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  return processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
}

// Peak growth of the page's renderer during one reading by one reader, in a fresh browser.
async function peakMemory(buildDir, bytes, which) {
  const { browser, page } = await launch();
  try {
    await loadBytes(page, bytes);
    await page.evaluate(() => window.gc());
    const pids = await rendererPids(browser);
    const before = new Map(pids.map((pid) => [pid, statusBytes(pid, 'VmRSS')]));
    for (const pid of pids) fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
    await readOnce(page, which);
    // The page's renderer is the one that grew most.
    return Math.max(...pids.map((pid) => statusBytes(pid, 'VmHWM') - before.get(pid)));
  } finally {
    await browser.close();
  }
}

async function timeDelimited() {
  const { browser, page } = await launch();
  try {
    const text = delimitedText();
    return await page.evaluate((t) => {
      const times = [];
      let rows = 0;
      for (let i = 0; i < 4; i++) {
        const start = performance.now();
        rows = window.__reader.parseDelimited(t).length;
        if (i > 0) times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      return { ms: times[1], rows, length: t.length };
    }, text);
  } finally {
    await browser.close();
  }
}

const ms = (v) => (v >= 1000 ? `${(v / 1000).toFixed(2)} s` : `${v.toFixed(0)} ms`);
const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;

export async function run(buildDir = 'build') {
  buildDir = path.resolve(buildDir);
  const rows = [];
  for (const size of sizes) {
    const bytes = await workbookBytes(size);
    const t = await timeBoth(buildDir, bytes, timedRuns[size]);
    const memOurs = await peakMemory(buildDir, bytes, 'formiqa');
    const memTheirs = await peakMemory(buildDir, bytes, 'sheetjs');
    const speed = t.sheetjs / t.formiqa;
    const label = `${size.toLocaleString('en-US')} × ${columns}`;
    const target = size === 10000 ? '≥ 3× faster than SheetJS, less peak memory' : '—';
    const verdict = size === 10000
      ? (speed >= 3 && memOurs < memTheirs ? 'within' : 'OVER') : 'reference';
    rows.push([`readXlsx ${label} (${mb(bytes.length)} file, ${t.rows} rows)`, ms(t.formiqa), target,
      `${speed.toFixed(1)}× faster than SheetJS ${ms(t.sheetjs)}: ${verdict}`]);
    rows.push([`Peak page memory, ${label}: readXlsx / SheetJS`, `${mb(memOurs)} / ${mb(memTheirs)}`, '—',
      `${(memOurs / memTheirs).toFixed(2)}× SheetJS`]);
  }
  const d = await timeDelimited();
  rows.push([`parseDelimited ${mb(d.length)} of text (${d.rows} rows)`, ms(d.ms), '—',
    `${(d.length / 1048576 / (d.ms / 1000)).toFixed(0)} MB/s`]);
  return rows;
}

function printTable(rows) {
  const header = ['Measure', 'Figure', 'Target', 'Ratio / verdict'];
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (cells) => cells.map((c, i) => c.padEnd(widths[i])).join('  ');
  console.log([line(header), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.map(line)].join('\n'));
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  run(process.argv[2] || 'build').then(printTable).catch((error) => {
    console.error(`bench: ${error.stack || error.message}`);
    process.exitCode = 1;
  });
}
