// The spreadsheet reader on workbooks written by exceljs and LibreOffice: expected rows, the
// same rows as a reading with the browser's XML parser (also on rewritten and damaged XML),
// and the same rows as SheetJS once its values go through the date and number texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ExcelJS from 'exceljs';
import JSZip from 'jszip';
import XLSX from 'xlsx';
import { browserSuite, bundledScript } from './harness.mjs';

const env = browserSuite();
const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/sheets');
const readerScript = bundledScript(`
  import { readFile } from './sheet_reader.js';
  import { readXlsx, serialToDate, numStr } from './xlsx_workbook.js';
  import { unzip } from './zip_reader.js';
  import { scanXml } from './xml_scanner.js';
  window.__reader = { readFile: readFile, readXlsx: readXlsx, unzip: unzip, serialToDate: serialToDate, numStr: numStr,
    scanXml: scanXml };
`);

async function readerPage() {
  const { page } = await env.open(env.other.page('/reader', '<!doctype html><p>reader</p>'), { script: readerScript });
  return page;
}

function readXlsx(page, bytes) {
  return page.evaluate((b64) => window.__reader.readXlsx(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))),
    Buffer.from(bytes).toString('base64'));
}

// ------------------------------------------------------------------ workbooks

const day = (y, m, d, h = 0, min = 0) => new Date(Date.UTC(y, m - 1, d, h, min));

// Dates in custom and built-in formats, a time, numbers, texts, a boolean, an error, a
// formula's text, sparse rows and cells, a rich text; one text gets a phonetic reading later.
async function featuresWorkbook() {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Rows');
  ws.addRow(['Exporter', 'Issue date', 'Short date', 'Long date', 'Time', 'Amount', 'Rate', 'Paid', 'Check', 'Code', 'Days']);
  ws.addRow(['Rahim & Sons <BD>', day(2025, 1, 21), day(2025, 1, 21), day(2025, 1, 21, 18), day(1899, 12, 30, 18),
    1234567.125, 0.1 + 0.2, true, { error: '#N/A' }, { formula: '"LC-"&"77"', result: 'LC-77' }, 12.5]);
  const formats = { B2: 'dd/mm/yyyy', C2: 'mm-dd-yy', D2: '[$-409]d mmmm yyyy;@', E2: 'h:mm', F2: '#,##0.00', K2: '0.00 "dm"' };
  for (const [ref, format] of Object.entries(formats)) ws.getCell(ref).numFmt = format;
  ws.getCell('A4').value = 'Sparse';
  ws.getCell('D4').value = 'x';
  ws.getCell('B5').numFmt = '0.00';  // a styled cell without a value: a blank row
  ws.getRow(6).values = [1e21, -0.5, 0.000001, 1 / 3, 2.0000000000001, 123456789.123456789];
  ws.getRow(7).values = [{ richText: [{ text: 'Bold', font: { bold: true } }, { text: ' part' }] }, '東京'];
  return Buffer.from(await wb.xlsx.writeBuffer());
}
const featuresRows = [
  ['Exporter', 'Issue date', 'Short date', 'Long date', 'Time', 'Amount', 'Rate', 'Paid', 'Check', 'Code', 'Days'],
  ['Rahim & Sons <BD>', '21/01/2025', '21/01/2025', '21/01/2025', '30/12/1899', '1234567.125', '0.3', 'TRUE', '#N/A', 'LC-77', '12.5'],
  ['Sparse', '', '', 'x'],
  ['1e+21', '-0.5', '0.000001', '0.333333333333', '2', '123456789.123'],
  ['Bold part', '東京'],
];

// Texts written inline in the sheet rather than shared.
async function inlineWorkbook() {
  const wb = new ExcelJS.Workbook();
  wb.addWorksheet('Inline').addRow([{ richText: [{ text: 'Rich ' }, { text: 'inline', font: { italic: true } }] }, 'plain', 7, false]);
  return Buffer.from(await wb.xlsx.writeBuffer({ useSharedStrings: false }));
}
const inlineRows = [['Rich inline', 'plain', '7', 'FALSE']];

// Three sheets; the third, stored as sheet3.xml, is first in the workbook's order.
async function sheet3Workbook() {
  const wb = new ExcelJS.Workbook();
  wb.addWorksheet('One').addRow(['from sheet1']);
  wb.addWorksheet('Two').addRow(['from sheet2']);
  const third = wb.addWorksheet('Three');
  third.addRow(['first in order', 45678]);
  third.getCell('B1').numFmt = 'dd/mm/yyyy';
  third.orderNo = 0;
  return Buffer.from(await wb.xlsx.writeBuffer());
}

// Written by LibreOffice Calc from libreoffice.fods (soffice --headless --convert-to xlsx).
const libreOfficeRows = [
  ['Exporter', 'Date', 'ISO date', 'Time', 'Amount', 'Rate', 'Paid', 'Check', 'Code'],
  ['Rahim & Sons <BD>', '21/01/2025', '21/01/2025', '30/12/1899', '1234567.125', '0.3', 'TRUE', '#DIV/0!', 'LC-77'],
  ['Sparse', '', '', '', '1.23456789012'],
  ['Two\nlines', '-0.0000123456789012', '123456789012346000', '0'],
];

// Random rows of every kind of cell, the same for every run.
async function mixedWorkbook() {
  let seed = 20250121;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const dateFormats = ['dd/mm/yyyy', 'mm-dd-yy', 'd-mmm-yy', 'yyyy-mm-dd hh:mm', 'h:mm AM/PM', '[$-409]mmmm d, yyyy'];
  const numberFormats = ['0.00', '#,##0', '0%', '"Tk" #,##0.00', '[Red]0.0'];
  const words = ['Dhaka', 'চট্টগ্রাম', 'A & B', '<tag>', 'say "hi"', ' padded ', 'LC/2024/17', '0042', 'x;y,z'];
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Mixed');
  for (let r = 1; r <= 200; r++) {
    if (random() < 0.05) continue;  // a missing row
    for (let c = 1; c <= 10; c++) {
      const cell = ws.getCell(r, c);
      switch (Math.floor(random() * 9)) {
        case 0: cell.value = pick(words); break;
        case 1: cell.value = Math.floor(random() * 2e9) - 1e9; break;
        case 2: cell.value = (random() - 0.5) * 10 ** Math.floor(random() * 16 - 6); break;
        case 3:
          cell.value = new Date(Date.UTC(1990, 0, 1) + Math.floor(random() * 1.5e12));
          cell.numFmt = pick(dateFormats);
          break;
        case 4: cell.value = Math.round(random() * 1e6) / 100; cell.numFmt = pick(numberFormats); break;
        case 5: cell.value = random() < 0.5; break;
        case 6: cell.value = { error: pick(['#N/A', '#DIV/0!', '#VALUE!', '#REF!']) }; break;
        case 7: cell.value = { richText: [{ text: pick(words), font: { bold: true } }, { text: pick(words) }] }; break;
        default: break;  // a missing cell
      }
    }
  }
  return Buffer.from(await wb.xlsx.writeBuffer());
}

const libreOffice = () => fs.readFileSync(path.join(fixtures, 'libreoffice.xlsx'));

// ------------------------------------------------------------------ rewriting the XML parts

// The workbook with some of its parts' texts changed by edit(text, name).
async function rewritten(bytes, names, edit) {
  const zip = await JSZip.loadAsync(bytes);
  for (const name of names) zip.file(name, edit(await zip.file(name).async('string'), name));
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}

const mainParts = ['xl/worksheets/sheet1.xml', 'xl/sharedStrings.xml', 'xl/styles.xml', 'xl/workbook.xml'];
const mainNamespace = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';

// Every element of the main namespace under the prefix x:, and the relationship ids under o:.
function withPrefixes(text) {
  return text.replace(mainNamespace, mainNamespace.replace('xmlns=', 'xmlns:x='))
    .replace(/<(\/?)([A-Za-z][\w.-]*)(?=[\s/>])/g, '<$1x:$2')
    .replace(/xmlns:r=/g, 'xmlns:o=').replace(/ r:id=/g, ' o:id=');
}

const unescapeXml = (s) => s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
const characterReferences = (s) => Array.from(s).map((ch, i) => (i % 2 ? `&#${ch.codePointAt(0)};` : `&#x${ch.codePointAt(0).toString(16)};`)).join('');

// Texts of t and v elements as a CDATA section followed by character references, CRLF
// between elements, and a comment and a processing instruction inside the root.
function withCDataAndReferences(text) {
  return text
    .replace(/<(t|v)( [^>]*)?>([^<]+)<\/\1>/g, (all, tag, attrs = '', inner) => {
      const raw = unescapeXml(inner);
      const half = Math.ceil(raw.length / 2);
      return `<${tag}${attrs}><![CDATA[${raw.slice(0, half)}]]>${characterReferences(raw.slice(half))}</${tag}>`;
    })
    .replace(/><(?!\/?(t|v)[ >]|!)/g, '>\r\n<')
    .replace(/(<(worksheet|sst)[^>]*>)/, '$1<!-- rewritten --><?formiqa test?>');
}

// A phonetic reading after the text of the shared string 東京.
function withPhoneticRun(text) {
  const si = text.match(/<si><t>東京<\/t><\/si>/);
  assert.ok(si, 'the shared string 東京');
  return text.replace(si[0], '<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/></si>');
}

const sheetXml = 'xl/worksheets/sheet1.xml';
const sharedStrings = 'xl/sharedStrings.xml';
// Well-formed, but read differently by a careless scanner.
const unusual = [
  ['a literal CR LF in a shared string', [sharedStrings], (t) => t.replace('Sparse', 'Spa\r\nrse')],
  ['a default namespace declared again inside a row', [sheetXml],
    (t) => t.replace('<c r="D4"', '<c xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" r="D4"')],
];
// Parts the scanner does not accept, so the browser's parser reads them.
const damaged = [
  ['a worksheet cut off after its fourth row', [sheetXml], (t) => t.slice(0, t.indexOf('<row r="6"') + 12)],
  ['an end tag that does not match', [sheetXml], (t) => t.replace('</row><row r="6"', '</rows><row r="6"')],
  ['an undeclared prefix', [sheetXml], (t) => t.replace('<row r="4"', '<q:row r="4"').replace(/(<q:row.*?)<\/row>/, '$1</q:row>')],
  ['an unknown entity in a shared string', [sharedStrings], (t) => t.replace('Sparse', 'Sp&nbsp;arse')],
  ['a DOCTYPE with an internal entity', [sharedStrings],
    (t) => t.replace('<sst', '<!DOCTYPE sst [<!ENTITY co "Company">]><sst').replace('Sparse', '&co;')],
  ['a duplicate attribute', [sheetXml], (t) => t.replace('<c r="D4"', '<c r="D4" r="E4"')],
  ['attributes without white space between them', [sheetXml], (t) => t.replace('<c r="D4" t="s"', '<c r="D4"t="s"')],
  ['an unquoted attribute value', [sheetXml], (t) => t.replace('<c r="D4"', '<c r=D4')],
  ['a control character', [sharedStrings], (t) => t.replace('Sparse', 'Spa\u0001rse')],
  ['elements nested 300 deep', [sheetXml], (t) => t.replace('<row r="6"', '<q>'.repeat(300) + '</q>'.repeat(300) + '<row r="6"')],
];

// ------------------------------------------------------------------ the DOMParser reading

// The first worksheet's rows read with the browser's XML parser, straight from the rules:
// elements found by local name, DOM text content. Runs in the page; unzip, serialToDate and
// numStr are the script's own.
async function domReading(b64) {
  const reader = window.__reader;
  const archive = await reader.unzip(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
  const parse = async (name) => {
    const text = await archive.text(name);
    return text === null ? null : new DOMParser().parseFromString(text, 'application/xml');
  };
  const all = (node, name) => Array.from(node.getElementsByTagNameNS('*', name));
  const relationshipNamespaces = ['http://schemas.openxmlformats.org/officeDocument/2006/relationships',
    'http://purl.oclc.org/ooxml/officeDocument/relationships'];

  const sst = await parse('xl/sharedStrings.xml');
  const strings = !sst ? [] : all(sst, 'si').map((si) =>
    all(si, 't').filter((t) => t.parentNode.localName !== 'rPh').map((t) => t.textContent).join(''));

  const styles = await parse('xl/styles.xml');
  const dateStyles = [];
  if (styles) {
    const codes = new Map(all(styles, 'numFmt').map((f) => [Number(f.getAttribute('numFmtId')), f.getAttribute('formatCode') || '']));
    const cellXfs = all(styles, 'cellXfs')[0];
    for (const xf of cellXfs ? all(cellXfs, 'xf') : []) {
      const id = Number(xf.getAttribute('numFmtId') || 0);
      const code = (codes.get(id) || '').replace(/"[^"]*"/g, '').replace(/\[[^\]]*\]/g, '');
      dateStyles.push((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (codes.has(id) && /[dmy]/i.test(code)));
    }
  }

  let part = 'xl/worksheets/sheet1.xml';
  const workbook = await parse('xl/workbook.xml');
  const rels = await parse('xl/_rels/workbook.xml.rels');
  if (workbook && rels) {
    const sheet = all(workbook, 'sheet')[0];
    let id = sheet ? sheet.getAttribute('r:id') : null;
    if (sheet && id === null) {
      const attr = Array.from(sheet.attributes).find((a) => a.localName === 'id' && a.prefix && relationshipNamespaces.includes(a.namespaceURI));
      id = attr ? attr.value : null;
    }
    const rel = all(rels, 'Relationship').find((r) => id !== null && r.getAttribute('Id') === id);
    const target = rel && rel.getAttribute('Target');
    if (target) {
      const segments = [];
      for (const s of (target[0] === '/' ? target.slice(1) : 'xl/' + target).split('/')) {
        if (s === '..') segments.pop(); else if (s !== '.') segments.push(s);
      }
      part = segments.join('/');
    }
  }
  const doc = await parse(part);
  if (!doc) throw new Error('Sheet not found in file');

  const column = (ref, position) => {
    const letters = /^[A-Z]+/.exec(ref || '');
    if (!letters || letters[0].length > 3) return position;
    const n = [...letters[0]].reduce((sum, ch) => sum * 26 + ch.charCodeAt(0) - 64, 0);
    return n <= 16384 ? n - 1 : position;
  };
  const text = (c) => {
    const firstV = all(c, 'v')[0];
    const v = firstV ? firstV.textContent : '';
    const type = c.getAttribute('t');
    if (type === 's') { const s = v.trim() === '' ? undefined : strings[Number(v)]; return typeof s === 'string' ? s : ''; }
    if (type === 'inlineStr') return all(c, 't').map((t) => t.textContent).join('');
    if (type === 'str' || type === 'e') return v;
    if (type === 'b') return Number(v) === 1 ? 'TRUE' : 'FALSE';
    if (v.trim() === '') return '';
    const n = Number(v);
    if (!isFinite(n)) return v;
    return dateStyles[Number(c.getAttribute('s') || 0)] ? reader.serialToDate(n) : reader.numStr(n);
  };
  const rows = new Map();
  all(doc, 'row').forEach((row, position) => {
    const r = row.getAttribute('r');
    const cells = [];
    all(row, 'c').forEach((c, at) => { cells[column(c.getAttribute('r'), at)] = text(c); });
    rows.set(r !== null && /^[0-9]+$/.test(r) && Number(r) >= 1 ? Number(r) - 1 : position, cells);
  });
  return [...rows.keys()].sort((a, b) => a - b)
    .map((k) => Array.from(rows.get(k), (cell) => (cell === undefined ? '' : cell)))
    .filter((cells) => cells.some((cell) => cell.trim() !== ''));
}

function readWithDom(page, bytes) {
  return page.evaluate(domReading, Buffer.from(bytes).toString('base64'));
}

// ------------------------------------------------------------------ SheetJS

// SheetJS's cells of the first sheet, its values through the date and number texts.
async function sheetJsRows(page, bytes) {
  const wb = XLSX.read(bytes, { cellNF: true });
  const ws = wb.Sheets[wb.SheetNames[0]];
  const cells = Object.keys(ws).filter((k) => k[0] !== '!').map((ref) => {
    const { r, c } = XLSX.utils.decode_cell(ref);
    const cell = ws[ref];
    if (cell.t === 'n') return [r, c, XLSX.SSF.is_date(cell.z || 'General') ? 'date' : 'number', cell.v];
    if (cell.t === 'b') return [r, c, 'text', cell.v ? 'TRUE' : 'FALSE'];
    if (cell.t === 'e') return [r, c, 'text', cell.w];
    return [r, c, 'text', cell.t === 'z' ? '' : String(cell.v)];
  });
  return page.evaluate((list) => {
    const rows = [];
    for (const [r, c, kind, value] of list) {
      rows[r] = rows[r] || [];
      rows[r][c] = kind === 'date' ? window.__reader.serialToDate(value)
        : kind === 'number' ? window.__reader.numStr(value) : value;
    }
    return rows.filter((row) => row)
      .map((row) => Array.from(row, (cell) => (cell === undefined ? '' : cell)))
      .filter((row) => row.some((cell) => cell.trim() !== ''));
  }, cells);
}

// ------------------------------------------------------------------ tests

test('workbooks written by exceljs and LibreOffice give the expected rows', async () => {
  const page = await readerPage();
  const cases = [
    ['exceljs: dates, times, numbers, texts, booleans, errors, sparse cells', await featuresWorkbook(), featuresRows],
    ['exceljs: inline strings', await inlineWorkbook(), inlineRows],
    ['exceljs: the first sheet stored as sheet3.xml', await sheet3Workbook(), [['first in order', '21/01/2025']]],
    ['LibreOffice Calc', libreOffice(), libreOfficeRows],
  ];
  for (const [name, bytes, want] of cases) assert.deepEqual(await readXlsx(page, bytes), want, name);
});

test('a workbook chosen as .XLSX goes to the workbook reader', async () => {
  const page = await readerPage();
  const rows = await page.evaluate((b64) => window.__reader.readFile(
    new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], 'ROWS.XLSX')), libreOffice().toString('base64'));
  assert.deepEqual(rows, libreOfficeRows);
});

test('prefixes, CDATA, character references and phonetic runs give the same rows', async () => {
  const page = await readerPage();
  const features = await featuresWorkbook();
  const variants = [
    ['namespace prefixes', await rewritten(features, mainParts, withPrefixes)],
    ['CDATA, references, comments, CRLF', await rewritten(features, [sheetXml, sharedStrings], withCDataAndReferences)],
    ['a phonetic reading', await rewritten(features, [sharedStrings], withPhoneticRun)],
  ];
  for (const [name, bytes] of variants) {
    assert.deepEqual(await readXlsx(page, bytes), featuresRows, name);
    assert.deepEqual(await readWithDom(page, bytes), featuresRows, name + ', DOMParser reading');
  }
});

test('the reader gives the DOMParser reading\'s rows on every test workbook, damaged XML included', async () => {
  const page = await readerPage();
  const features = await featuresWorkbook();
  const workbooks = [
    ['features', features], ['inline', await inlineWorkbook()], ['sheet3', await sheet3Workbook()],
    ['LibreOffice', libreOffice()], ['mixed', await mixedWorkbook()],
  ];
  for (const [name, parts, edit] of [...unusual, ...damaged]) workbooks.push([name, await rewritten(features, parts, edit)]);
  for (const [name, bytes] of workbooks) {
    const dom = await readWithDom(page, bytes);
    assert.ok(dom.length > 0, name + ': the DOMParser reading has rows');
    assert.deepEqual(await readXlsx(page, bytes), dom, name);
  }
});

// Parts as software writes them take the fast path; damaged ones go to the browser's parser.
test('the scanner reads every part written by exceljs and LibreOffice and leaves damaged ones to the browser', async () => {
  const page = await readerPage();
  const features = await featuresWorkbook();
  const written = [features, await inlineWorkbook(), await sheet3Workbook(), libreOffice(), await mixedWorkbook(),
    await rewritten(features, mainParts, withPrefixes),
    await rewritten(features, [sheetXml, sharedStrings], withCDataAndReferences),
    await rewritten(features, [sharedStrings], withPhoneticRun)];
  for (const [, parts, edit] of unusual) written.push(await rewritten(features, parts, edit));
  const scans = (text) => page.evaluate((t) => window.__reader.scanXml(t, { open() {}, close() {}, text() {} }), text);
  for (const bytes of written) {
    const zip = await JSZip.loadAsync(bytes);
    for (const name of Object.keys(zip.files).filter((n) => /\.(xml|rels)$/.test(n))) {
      assert.equal(await scans(await zip.file(name).async('string')), true, name);
    }
  }
  const zip = await JSZip.loadAsync(features);
  for (const [name, [part], edit] of damaged) {
    assert.equal(await scans(edit(await zip.file(part).async('string'))), false, name);
  }
});

test('the reader gives SheetJS\'s values put through the date and number texts', async () => {
  const page = await readerPage();
  const workbooks = [
    ['features', await featuresWorkbook()], ['inline', await inlineWorkbook()],
    ['LibreOffice', libreOffice()], ['mixed', await mixedWorkbook()],
  ];
  for (const [name, bytes] of workbooks) {
    const want = await sheetJsRows(page, bytes);
    assert.ok(want.length > 0, name + ': SheetJS read rows');
    assert.deepEqual(await readXlsx(page, bytes), want, name);
  }
});

test('serialToDate and numStr', async () => {
  const page = await readerPage();
  const got = await page.evaluate(() => {
    const r = window.__reader;
    return {
      dates: [45678, 45678.75, 45678.99999, 25569, 60, 61, 2958465].map(r.serialToDate),
      numbers: [0.1 + 0.2, 1234.50, 1234567.125, 42, -7, 1e21, 0.000001234567890123, 1 / 3, 99999999999.99999, 1e-7]
        .map(r.numStr),
    };
  });
  assert.deepEqual(got.dates, ['21/01/2025', '21/01/2025', '21/01/2025', '01/01/1970', '28/02/1900', '01/03/1900', '31/12/9999']);
  assert.deepEqual(got.numbers, ['0.3', '1234.5', '1234567.125', '42', '-7', '1e+21', '0.00000123456789012', '0.333333333333',
    '100000000000', '1e-7']);
});
