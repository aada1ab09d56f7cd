// Spreadsheet reader: files and pasted text to rows of text cells.
// Every source gives a list of rows, each a list of texts; blank rows are dropped.
// The formats: sheet_delimited.js, zip_reader.js, xml_scanner.js, xlsx_workbook.js.

var OLD_XLS_MESSAGE = 'Old .xls is not supported — save as .xlsx or .csv';
var NOT_XLSX_MESSAGE = 'Not a valid .xlsx file';
var COMPRESSION_MESSAGE = 'Unsupported compression';
var NO_SHEET_MESSAGE = 'Sheet not found in file';

// ---------------------------------------------------------------- files

// A promise of the rows of a chosen file, chosen by its extension.
function readFile(file) {
  var extension = fileExtension(file.name);
  if (extension === 'xls') return Promise.reject(new Error(OLD_XLS_MESSAGE));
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
function utf8(bytes, keepMark) {
  return new TextDecoder('utf-8', { ignoreBOM: !!keepMark }).decode(bytes);
}

function withoutByteOrderMark(text) {
  return text.charAt(0) === '\uFEFF' ? text.slice(1) : text;
}

function isBlankRow(cells) {
  for (var i = 0; i < cells.length; i++) {
    if (cells[i].trim() !== '') return false;
  }
  return true;
}
