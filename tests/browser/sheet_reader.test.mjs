// The spreadsheet reader on text files, pasted text, the choice by extension, its failure
// messages, damaged files and files too large to read. Workbook contents:
// sheet_reader_xlsx.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import zlib from 'node:zlib';
import ExcelJS from 'exceljs';
import JSZip from 'jszip';
import { browserSuite, bundledScript } from './harness.mjs';

const env = browserSuite();
const readerScript = bundledScript(`
  import { readFile } from './sheet_reader.js';
  import { parseDelimited } from './sheet_delimited.js';
  import { unzip } from './zip_reader.js';
  import { readXlsx } from './xlsx_workbook.js';
  window.__reader = { readFile: readFile, parseDelimited: parseDelimited, unzip: unzip, readXlsx: readXlsx };
`);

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

// ------------------------------------------------------------------ files too large to read

// readFile on a File of these bytes, fetched from the test site (large files travel better
// over HTTP than as an argument); answers like readBytes. A name without an extension goes
// to readXlsx as bytes, past the cap on the file's size.
function readServed(page, name, bytes) {
  const url = env.other.page('/files/' + encodeURIComponent(name), (req, res) => {
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    res.end(bytes);
  });
  return page.evaluate(async ([fileUrl, fileName]) => {
    const data = await (await fetch(fileUrl)).arrayBuffer();
    try {
      const rows = fileName.includes('.') ? window.__reader.readFile(new File([data], fileName))
        : window.__reader.readXlsx(new Uint8Array(data));
      return { rows: await rows };
    } catch (e) {
      return { error: e.message, type: e.constructor.name };
    }
  }, [url, name]);
}

const worksheet = (rows) => '<?xml version="1.0" encoding="UTF-8"?>\n' +
  '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + rows + '</sheetData></worksheet>';
const sharedTexts = (items) => '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' + items + '</sst>';

// A workbook of the given parts (name → text); the worksheet stands where a workbook without
// workbook.xml has it.
function workbook(parts, compression = 'DEFLATE') {
  const zip = new JSZip();
  for (const [name, text] of Object.entries(parts)) zip.file(name === 'sheet' ? sheetPart : name, text, { compression });
  return zip.generateAsync({ type: 'nodebuffer' });
}

// An archive of one deflated entry, written by hand so that it may hold more than four
// gigabytes would: its headers claim claimedSize unpacked bytes.
function archiveOfDeflated(name, data, claimedSize) {
  const nameBytes = Buffer.from(name);
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt16LE(8, 8);
  local.writeUInt32LE(data.length, 18);
  local.writeUInt32LE(claimedSize, 22);
  local.writeUInt16LE(nameBytes.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(20, 4);
  central.writeUInt16LE(20, 6);
  central.writeUInt16LE(8, 10);
  central.writeUInt32LE(data.length, 20);
  central.writeUInt32LE(claimedSize, 24);
  central.writeUInt16LE(nameBytes.length, 28);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(46 + nameBytes.length, 12);
  end.writeUInt32LE(30 + nameBytes.length + data.length, 16);
  return Buffer.concat([local, nameBytes, data, central, nameBytes, end]);
}

// Raw deflate data that unpacks to megabytes MB: one flushed megabyte repeated (a full flush
// makes each copy stand alone), then an empty final block.
function deflatedMegabytes(megabytes) {
  const one = zlib.deflateRawSync(Buffer.alloc(1024 * 1024, 'A'), { finishFlush: zlib.constants.Z_FULL_FLUSH });
  return Buffer.concat([...Array(megabytes).fill(one), zlib.deflateRawSync(Buffer.alloc(0))]);
}

const tooLarge = (what) => 'The file is too large to read: ' + what;
const cell = (ref, value) => `<c r="${ref}"><v>${value}</v></c>`;

test('a file too large to read fails with what is too large, and the page reads on', async () => {
  const page = await readerPage();
  const bigText = 'B'.repeat(19000000);
  const sharedRef = '<c t="s"><v>0</v></c>';
  const cases = [
    ['a stored worksheet of 51 MB, given as bytes', 'stored',
      await workbook({ sheet: worksheet('<row>' + cell('A1', 1) + '</row>').padEnd(51 * 1024 * 1024) }, 'STORE'),
      tooLarge('a part of it unpacks to more than 50 MB')],
    ['a cell at XFD1, the last column a sheet can have', 'xfd.xlsx',
      await workbook({ sheet: worksheet('<row r="1">' + cell('XFD1', 1) + '</row>') }), tooLarge('a row reaches past column 1,000')],
    ['a cell at ALM1, column 1,001', 'alm.xlsx',
      await workbook({ sheet: worksheet('<row r="1">' + cell('ALM1', 1) + '</row>') }), tooLarge('a row reaches past column 1,000')],
    ['1,001 cells without references in a row', 'unnamed.xlsx',
      await workbook({ sheet: worksheet('<row>' + '<c><v>1</v></c>'.repeat(1001) + '</row>') }), tooLarge('a row reaches past column 1,000')],
    ['5,001 rows each reaching column 1,000', 'cells.xlsx',
      await workbook({ sheet: worksheet(('<row>' + cell('ALL1', 1) + '</row>').repeat(5001)) }),
      tooLarge('it has more than 5,000,000 cells')],
    ['1,000,001 shared texts', 'shared.xlsx',
      await workbook({ sheet: worksheet(''), 'xl/sharedStrings.xml': sharedTexts('<si/>'.repeat(1000001)) }),
      tooLarge('it has more than 1,000,000 shared texts')],
    ['a shared text of 20,000,001 characters', 'longshared.xlsx',
      await workbook({ sheet: worksheet(''), 'xl/sharedStrings.xml': sharedTexts('<si><t>' + 'B'.repeat(20000001) + '</t></si>') }),
      tooLarge('its shared texts hold more than 20,000,000 characters')],
    ['a shared text of 19,000,000 characters in three cells', 'reused.xlsx',
      await workbook({ sheet: worksheet('<row>' + sharedRef.repeat(3) + '</row>'), 'xl/sharedStrings.xml': sharedTexts('<si><t>' + bigText + '</t></si>') }),
      tooLarge('its cells hold more than 50,000,000 characters')],
    ['a worksheet of 1,000,001 tags the browser\'s parser would read (a DOCTYPE)', 'doctype.xlsx',
      await workbook({ sheet: worksheet('<row/>'.repeat(1000001)).replace('<worksheet', '<!DOCTYPE worksheet><worksheet') }),
      tooLarge('a part of it that is damaged or unusual holds more than 1,000,000 tags')],
    ['a CSV line of 1,001 cells', 'wide.csv', Buffer.from('1,'.repeat(1000) + '1\n'), tooLarge('a row reaches past column 1,000')],
    ['a CSV of 1,000,001 lines', 'long.csv', Buffer.from('1\n'.repeat(1000001)), tooLarge('it has more than 1,000,000 rows')],
    ['a text file of 51 MB', 'big.txt', Buffer.alloc(51 * 1024 * 1024, 'a'), tooLarge('it is more than 50 MB')],
  ];
  for (const [name, file, bytes, message] of cases) {
    assert.deepEqual(await readServed(page, file, bytes), { error: message, type: 'Error' }, name);
  }
  assert.deepEqual(await readBytes(page, 'good.xlsx', await smallWorkbook()), { rows: [['LC No', '42']] }, 'the page reads on');
});

// The browser's inflater with a count of the input handed to it.
const countingInflater = `(() => {
  const Inflater = DecompressionStream;
  window.__inflaterInput = 0;
  window.DecompressionStream = class extends Inflater {
    get writable() {
      if (!this.counted) {
        const writer = super.writable.getWriter();
        this.counted = new WritableStream({
          write(chunk) { window.__inflaterInput += chunk.byteLength; return writer.write(chunk); },
          close() { return writer.close(); },
          abort(reason) { return writer.abort(reason); },
        });
      }
      return this.counted;
    }
  };
})();`;

test('a worksheet that unpacks to 2 GB, whatever its headers claim, is given up once past the cap', async () => {
  const url = env.other.page('/reader', '<!doctype html><p>reader</p>');
  const { page } = await env.open(url, { script: countingInflater + readerScript });
  const deflated = deflatedMegabytes(2048);
  const got = await readServed(page, 'bomb.xlsx', archiveOfDeflated(sheetPart, deflated, 1024));
  assert.deepEqual(got, { error: tooLarge('a part of it unpacks to more than 50 MB'), type: 'Error' });
  const input = await page.evaluate(() => window.__inflaterInput);
  assert.ok(input > 0 && input < deflated.length / 4, `${input} of ${deflated.length} deflated bytes were inflated`);
  assert.deepEqual(await readBytes(page, 'good.xlsx', await smallWorkbook()), { rows: [['LC No', '42']] }, 'the page reads on');
});

test('blank cells far to the right and high row numbers are read, up to the caps', async () => {
  const page = await readerPage();
  const column1000 = [...Array(999).fill(''), '1'];
  const cases = [
    ['a cell at ALL1, column 1,000', 'all.xlsx',
      await workbook({ sheet: worksheet('<row r="1">' + cell('ALL1', 1) + '</row>') }), [column1000]],
    ['blank cells past column 1,000 are left out', 'styled.xlsx',
      await workbook({ sheet: worksheet('<row r="1">' + cell('A1', 1) + '<c r="XFD1" s="1"/></row><row r="2"><c r="XFD2" s="1"/></row>') }),
      [['1']]],
    ['a row numbered 1048576, the last a sheet can have', 'last.xlsx',
      await workbook({ sheet: worksheet('<row r="1048576">' + cell('B1048576', 7) + '</row>') }), [['', '7']]],
    ['1,000,001 blank rows and a filled one', 'blank.xlsx',
      await workbook({ sheet: worksheet('<row><c/></row>'.repeat(1000001) + '<row>' + cell('A1', 1) + '</row>') }), [['1']]],
    ['a CSV line with empty cells past column 1,000', 'padded.csv', Buffer.from('x' + ','.repeat(1500) + '\ny'),
      [['x', ...Array(999).fill('')], ['y']]],
  ];
  for (const [name, file, bytes, want] of cases) {
    assert.deepEqual(await readServed(page, file, bytes), { rows: want }, name);
  }
});

test('a workbook too large to read shows its message in the side panel, which loads the next file', async () => {
  const { page, host } = await env.open(env.portal.page('/ords/f', '<!doctype html><title>EXP portal</title><p>Portal page</p>'));
  const call = await host.waitFor('call', (m) => m.name === 'state');
  await host.answer(call.id, true, {
    version: '1.4.0', view: 'portal', tool: '', running: '', stopping: false,
    page: { portal: true, hasForm: true, hasDup: true, isLogin: false, session: '7001' },
    formUrl: true, dupUrl: true, credPrompt: '', accts: [], logs: [], issue: null, dup: null, dl: { rows: [], done: 0 },
  });
  await page.waitForSelector('#formiqa-panel #xp-file', { state: 'attached' });
  const wide = await workbook({ sheet: worksheet('<row r="1">' + cell('XFD1', 1) + '</row>') });
  // Chosen from disk: the panel loads only what the clerk's own file dialog (or the browser) chose.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'formiqa-sheet-'));
  const onDisk = (name, bytes) => { fs.writeFileSync(path.join(folder, name), bytes); return path.join(folder, name); };
  await page.setInputFiles('#xp-file', onDisk('wide.xlsx', wide));
  await page.waitForFunction(() => document.querySelector('#xp-log').textContent.includes('The file is too large to read'));
  const line = await page.$eval('#xp-log > div > div:last-child', (d) => ({ cls: d.className, text: d.textContent }));
  assert.equal(line.cls, 'error');
  assert.match(line.text, /The file is too large to read: a row reaches past column 1,000$/);
  await page.setInputFiles('#xp-file', onDisk('rows.csv', 'Sl\n1\n'));
  const load = await host.waitFor('call', (m) => m.name === 'loadRows');
  assert.deepEqual(load.args, { rows: [['Sl'], ['1']], src: 'rows.csv' });
  assert.equal(host.sent('call').filter((m) => m.name === 'loadRows').length, 1, 'the workbook too large loaded nothing');
});
