// The spreadsheet reader on text files, pasted text, the choice by extension, its failure
// messages and damaged files. Workbook contents: sheet_reader_xlsx.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import ExcelJS from 'exceljs';
import JSZip from 'jszip';
import { browserSuite, scriptWith } from './harness.mjs';

const env = browserSuite();
const readerScript = scriptWith(
  'window.__reader = { readFile: readFile, parseDelimited: parseDelimited, unzip: unzip, readXlsx: readXlsx };');

async function readerPage() {
  const url = env.other.page('/reader', '<!doctype html><input type="file" id="file">');
  const { page } = await env.open(url, { script: readerScript });
  return page;
}

// readFile on a File of these bytes: {rows} or {error, type} (the rejection's message and kind).
function readBytes(page, name, bytes) {
  return page.evaluate(async ([fileName, b64]) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    try {
      return { rows: await window.__reader.readFile(new File([data], fileName)) };
    } catch (e) {
      return { error: e.message, type: e.constructor.name };
    }
  }, [name, Buffer.from(bytes).toString('base64')]);
}

const parseCases = [
  ['comma separated, last line without a line break', 'a,b\n1,2', [['a', 'b'], ['1', '2']]],
  ['a tab anywhere makes tabs the only delimiter', 'a,b\tc\n1,2\t3', [['a,b', 'c'], ['1,2', '3']]],
  ['semicolons are ordinary characters', 'a;b,c', [['a;b', 'c']]],
  ['quoted comma, line break and doubled quote', 'x,"1,5\nsaid ""hi"""\n', [['x', '1,5\nsaid "hi"']]],
  ['a quote inside an unquoted cell is kept', 'ab"c,d"\n', [['ab"c', 'd"']]],
  ['text after the closing quote joins the cell', '"ab"c,d', [['abc', 'd']]],
  ['quotes open again in a cell still empty', '"""",""', [['"', '']]],
  ['CR, LF and CRLF each end a row', 'a\rb\nc\r\nd', [['a'], ['b'], ['c'], ['d']]],
  ['CR LF inside quotes is kept', '"1\r\n2",x', [['1\r\n2', 'x']]],
  ['blank lines and bare commas are dropped', 'a\n\n,,\n  , \nb', [['a'], ['b']]],
  ['a line of bare tabs is dropped', 'a\tb\n\t\t\nc\td', [['a', 'b'], ['c', 'd']]],
  ['a closing line break makes no extra row', 'a,b\r\n', [['a', 'b']]],
  ['empty last cell of a final line is kept', 'a,', [['a', '']]],
  ['cells are not trimmed', ' a , b ', [[' a ', ' b ']]],
  ['text ending inside quotes keeps what was collected', 'a,"open\nstill', [['a', 'open\nstill']]],
  ['a lone opening quote at the very end adds an empty cell', 'a,"', [['a', '']]],
  ['a pasted leading byte-order mark stays', '\uFEFFa,b', [['\uFEFFa', 'b']]],
  ['empty text', '', []],
];

test('parseDelimited decides delimiters, quotes, line ends and blank rows', async () => {
  const page = await readerPage();
  for (const [name, text, want] of parseCases) {
    assert.deepEqual(await page.evaluate((t) => window.__reader.parseDelimited(t), text), want, name);
  }
});

// csv-spectrum's cases, which these rules decide as RFC 4180 does. location_coordinates is
// left out: its expected JSON holds another phone number than its own CSV file.
test('text files of csv-spectrum read as their expected rows', async () => {
  const require = createRequire(import.meta.url);
  const dir = path.dirname(require.resolve('csv-spectrum/package.json'));
  const names = fs.readdirSync(path.join(dir, 'csvs')).map((f) => path.basename(f, '.csv'))
    .filter((n) => n !== 'location_coordinates');
  assert.ok(names.length >= 10, 'csv-spectrum cases found');
  const page = await readerPage();
  for (const name of names) {
    const objects = JSON.parse(fs.readFileSync(path.join(dir, 'json', name + '.json'), 'utf8'));
    const header = Object.keys(objects[0]);
    const want = [header, ...objects.map((o) => header.map((k) => o[k]))];
    const got = await readBytes(page, name + '.csv', fs.readFileSync(path.join(dir, 'csvs', name + '.csv')));
    assert.deepEqual(got, { rows: want }, name);
  }
});

const bom = Buffer.from([0xef, 0xbb, 0xbf]);
const textFiles = [
  ['byte-order mark removed', 'list.csv', Buffer.concat([bom, Buffer.from('Name,No\r\nKarim,7\r\n')]), [['Name', 'No'], ['Karim', '7']]],
  ['only one byte-order mark removed', 'two.csv', Buffer.concat([bom, bom, Buffer.from('a')]), [['\uFEFFa']]],
  ['UTF-8 text', 'names.txt', Buffer.from('নাম\tমূল্য\nঢাকা\t৫\n'), [['নাম', 'মূল্য'], ['ঢাকা', '৫']]],
  ['CR line ends in a .tsv', 'old.tsv', Buffer.from('a\tb\r1\t2\r'), [['a', 'b'], ['1', '2']]],
  ['a name without a dot is read as text', 'export', Buffer.from('x,y'), [['x', 'y']]],
  ['.xlsm is read as text', 'macro.xlsm', Buffer.from('PK,not read as a workbook'), [['PK', 'not read as a workbook']]],
];

test('readFile reads any file that is not .xls or .xlsx as UTF-8 text', async () => {
  const page = await readerPage();
  for (const [name, file, bytes, want] of textFiles) {
    assert.deepEqual(await readBytes(page, file, bytes), { rows: want }, name);
  }
});

test('readFile reads a file the clerk chose in a file input', async () => {
  const page = await readerPage();
  await page.setInputFiles('#file', {
    name: 'Rows.CSV', mimeType: 'text/csv',
    buffer: Buffer.concat([bom, Buffer.from('LC No,Amount\r\n"LC/1, A","1,250.00"\r\n')]),
  });
  const rows = await page.evaluate(() => window.__reader.readFile(document.getElementById('file').files[0]));
  assert.deepEqual(rows, [['LC No', 'Amount'], ['LC/1, A', '1,250.00']]);
});

async function smallWorkbook() {
  const wb = new ExcelJS.Workbook();
  wb.addWorksheet('Data').addRow(['LC No', 42]);
  return Buffer.from(await wb.xlsx.writeBuffer());
}

// The central-directory header of the named entry, and the end record's position.
function centralHeader(zip, name) {
  for (let p = zip.indexOf('PK\x01\x02', 0, 'latin1'); p >= 0; p = zip.indexOf('PK\x01\x02', p + 4, 'latin1')) {
    const nameLength = zip.readUInt16LE(p + 28);
    if (zip.toString('utf8', p + 46, p + 46 + nameLength) === name) return p;
  }
  throw new Error('no entry ' + name);
}
const endRecord = (zip) => zip.lastIndexOf('PK\x05\x06', undefined, 'latin1');
const sheetPart = 'xl/worksheets/sheet1.xml';

function patched(zip, change) {
  const copy = Buffer.from(zip);
  change(copy);
  return copy;
}

test('every failure reaches the page as its message', async () => {
  const page = await readerPage();
  const good = await smallWorkbook();
  const withoutSheet = await (await JSZip.loadAsync(good)).remove(sheetPart).generateAsync({ type: 'nodebuffer' });
  const cases = [
    ['.xls', 'old.xls', good, 'Old .xls is not supported — save as .xlsx or .csv'],
    ['.XLS in capitals', 'OLD.XLS', Buffer.from('x'), 'Old .xls is not supported — save as .xlsx or .csv'],
    ['a text file named .xlsx', 'rows.xlsx', Buffer.from('LC No,Amount\n1,2\n'), 'Not a valid .xlsx file'],
    ['an empty .xlsx', 'empty.xlsx', Buffer.alloc(0), 'Not a valid .xlsx file'],
    ['a workbook cut short', 'cut.xlsx', good.subarray(0, good.length - 30), 'Not a valid .xlsx file'],
    ['the worksheet compressed with another method', 'bzip.xlsx',
      patched(good, (z) => z.writeUInt16LE(12, centralHeader(z, sheetPart) + 10)), 'Unsupported compression'],
    ['the first worksheet missing', 'nosheet.xlsx', withoutSheet, 'Sheet not found in file'],
  ];
  for (const [name, file, bytes, message] of cases) {
    assert.deepEqual(await readBytes(page, file, bytes), { error: message, type: 'Error' }, name);
  }
  assert.deepEqual(await readBytes(page, 'Good.XLSX', good), { rows: [['LC No', '42']] }, 'the page reads on');
});

test('a damaged archive fails with a message and the page reads on', async () => {
  const page = await readerPage();
  const good = await smallWorkbook();
  const header = (z) => centralHeader(z, sheetPart);
  // Offsets outside the data: the browser's own RangeError text is the message.
  const outside = [
    ['central directory start', (z) => z.writeUInt32LE(0xfffffff0, endRecord(z) + 16)],
    ['entry count past the directory', (z) => { z.writeUInt16LE(0xffff, endRecord(z) + 10); z.writeUInt32LE(endRecord(z) - 46, endRecord(z) + 16); z.writeUInt32LE(0x02014b50, endRecord(z) - 46); }],
    ['local header position', (z) => z.writeUInt32LE(0x7ffffff0, header(z) + 42)],
    ['compressed size', (z) => z.writeUInt32LE(0x7ffffff0, header(z) + 20)],
    ['name length', (z) => z.writeUInt16LE(0xffff, header(z) + 28)],
  ];
  for (const [name, change] of outside) {
    const got = await readBytes(page, 'bad.xlsx', patched(good, change));
    assert.equal(got.type, 'RangeError', name + ': ' + JSON.stringify(got));
    assert.ok(got.error.length > 0, name);
  }
  // Deflate data that does not inflate: the browser's decompressor reports it in its own words.
  const garbled = patched(good, (z) => {
    const local = z.readUInt32LE(header(z) + 42);
    const start = local + 30 + z.readUInt16LE(local + 26) + z.readUInt16LE(local + 28);
    z.fill(0xff, start, start + 8);
  });
  const inflateError = await readBytes(page, 'garbled.xlsx', garbled);
  assert.equal(inflateError.type, 'TypeError', JSON.stringify(inflateError));
  assert.ok(inflateError.error.length > 0);
  // Bytes that merely hold an end record's signature, and random bytes.
  const random = Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 7919 + 13) % 251));
  const lookalike = Buffer.concat([random, Buffer.from('PK\x05\x06', 'latin1'), Buffer.alloc(18)]);
  for (const [name, bytes] of [['random bytes', random], ['a lone end record', lookalike]]) {
    const got = await readBytes(page, 'x.xlsx', bytes);
    assert.ok(got.error, name + ': ' + JSON.stringify(got));
  }
  assert.deepEqual(await readBytes(page, 'good.xlsx', good), { rows: [['LC No', '42']] });
});

test('unzip gives stored and deflated entries as text and null for a missing one', async () => {
  const zip = new JSZip();
  zip.file('stored.txt', 'plain ঢাকা', { compression: 'STORE' });
  zip.file('packed.txt', 'packed '.repeat(1000), { compression: 'DEFLATE' });
  zip.file('dir/a b.xml', '<a/>', { compression: 'DEFLATE' });
  zip.comment = 'a comment after the end record';
  const bytes = await zip.generateAsync({ type: 'nodebuffer' });
  const page = await readerPage();
  const got = await page.evaluate(async (b64) => {
    const archive = await window.__reader.unzip(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
    return Promise.all(['stored.txt', 'packed.txt', 'dir/a b.xml', 'missing.xml'].map((n) => archive.text(n)));
  }, bytes.toString('base64'));
  assert.deepEqual(got, ['plain ঢাকা', 'packed '.repeat(1000), '<a/>', null]);
});
