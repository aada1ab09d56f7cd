// Spreadsheet reader: files and pasted text to rows of text cells.
// Every source gives a list of rows, each a list of texts; blank rows are dropped.
// The formats: sheet_delimited.js, zip_reader.js, xml_scanner.js, xlsx_workbook.js.

import { parseDelimited } from './sheet_delimited.js';
import { readXlsx } from './xlsx_workbook.js';

var OLD_XLS_MESSAGE = 'Old .xls is not supported — save as .xlsx or .csv';
export var NOT_XLSX_MESSAGE = 'Not a valid .xlsx file';
export var COMPRESSION_MESSAGE = 'Unsupported compression';
export var NO_SHEET_MESSAGE = 'Sheet not found in file';

// Caps far above any real sheet (tens of columns, some thousands of rows), so that a hostile
// or broken file fails with a message rather than taking all the page's memory.
var MAX_FILE_BYTES = 50 * 1024 * 1024;
export var MAX_PART_BYTES = 50 * 1024 * 1024;        // an archive entry, unpacked
export var MAX_SHARED_TEXTS = 1000000;
export var MAX_SHARED_CHARACTERS = 20000000;
var MAX_COLUMNS = 1000;
var MAX_ROWS = 1000000;
var MAX_CELLS = 5000000;
var MAX_CELL_CHARACTERS = 50000000;           // shared texts count again in every cell that uses them

// ---------------------------------------------------------------- files

// A promise of the rows of a chosen file, chosen by its extension.
export function readFile(file) {
  var extension = fileExtension(file.name);
  if (extension === 'xls') return Promise.reject(new Error(OLD_XLS_MESSAGE));
  if (file.size > MAX_FILE_BYTES) return Promise.reject(tooLarge('it is more than ' + megabytes(MAX_FILE_BYTES)));
  return file.arrayBuffer().then(function (buffer) {
    var bytes = new Uint8Array(buffer);
    if (extension === 'xlsx') return readXlsx(bytes);
    return parseDelimited(withoutByteOrderMark(utf8(bytes, true)));
  });
}

// The text after the name's last dot, lower-cased; a name without a dot is its own extension.
function fileExtension(name) {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

// Bytes as UTF-8 text; keepMark leaves a leading byte-order mark in the text.
export function utf8(bytes, keepMark) {
  return new TextDecoder('utf-8', { ignoreBOM: !!keepMark }).decode(bytes);
}

function withoutByteOrderMark(text) {
  return text.charAt(0) === '\uFEFF' ? text.slice(1) : text;
}

export function isBlankRow(cells) {
  for (var i = 0; i < cells.length; i++) {
    if (cells[i].trim() !== '') return false;
  }
  return true;
}

// ---------------------------------------------------------------- caps

export function tooLarge(what) {
  return new Error('The file is too large to read: ' + what);
}

// A whole number with thousands separators: 1000000 → 1,000,000.
export function grouped(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

export function megabytes(bytes) {
  return grouped(bytes / (1024 * 1024)) + ' MB';
}

// What a reader keeps of one sheet, counted against the caps; past one it throws.
export function sheetTally() {
  var rows = 0;
  var cells = 0;
  var characters = 0;
  return {
    // Whether a cell with this text at this zero-based column is kept: an empty one past the
    // last column is left out (styled blank cells can stand far to the right), any other fails.
    keepsCell: function (column, text) {
      if (column < MAX_COLUMNS) return true;
      if (text === '') return false;
      throw tooLarge('a row reaches past column ' + grouped(MAX_COLUMNS));
    },
    // Counts a row that is kept (not blank); its holes count as cells.
    addRow: function (row) {
      if (++rows > MAX_ROWS) throw tooLarge('it has more than ' + grouped(MAX_ROWS) + ' rows');
      cells += row.length;
      if (cells > MAX_CELLS) throw tooLarge('it has more than ' + grouped(MAX_CELLS) + ' cells');
      for (var i = 0; i < row.length; i++) characters += row[i] === undefined ? 0 : row[i].length;
      if (characters > MAX_CELL_CHARACTERS) {
        throw tooLarge('its cells hold more than ' + grouped(MAX_CELL_CHARACTERS) + ' characters');
      }
    }
  };
}
