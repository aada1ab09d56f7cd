// Spreadsheet reader: the .xlsx workbook, its first sheet as rows of texts.

import {
  MAX_SHARED_CHARACTERS, MAX_SHARED_TEXTS, NO_SHEET_MESSAGE, grouped, sheetTally, tooLarge
} from './sheet_reader.js';
import { unzip } from './zip_reader.js';
import { findAttribute, localName, prefixOf, readXmlPart } from './xml_scanner.js';

var DEFAULT_SHEET_PART = 'xl/worksheets/sheet1.xml';
var RELATIONSHIPS_NAMESPACES = [
  'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  'http://purl.oclc.org/ooxml/officeDocument/relationships'
];
var LAST_COLUMN = 16384;  // XFD, the last column a worksheet can have

// A promise of the rows of the workbook's first worksheet.
export function readXlsx(bytes) {
  var archive;
  var strings;
  var dateStyles;
  return unzip(bytes).then(function (opened) {
    archive = opened;
    return readXmlPart(archive, 'xl/sharedStrings.xml', sharedStringsReader);
  }).then(function (sharedStrings) {
    strings = sharedStrings ? sharedStrings.strings : [];
    return readXmlPart(archive, 'xl/styles.xml', stylesReader);
  }).then(function (styles) {
    dateStyles = styles ? styles.dateStyles() : [];
    return firstSheetPart(archive);
  }).then(function (part) {
    return readXmlPart(archive, part, function () { return sheetReader(strings, dateStyles); });
  }).then(function (sheet) {
    if (!sheet) throw new Error(NO_SHEET_MESSAGE);
    return sheet.rows();
  });
}

// Shared strings: the text of each si element's t elements, phonetic readings left out.
function sharedStringsReader() {
  var strings = [];
  var siDepth = 0;
  var counted = [];  // per open t element: whether its text belongs to the string
  var characters = 0;
  return {
    strings: strings,
    open: function (name, attrs, parent) {
      if (name === 'si') {
        if (strings.length >= MAX_SHARED_TEXTS) throw tooLarge('it has more than ' + grouped(MAX_SHARED_TEXTS) + ' shared texts');
        siDepth++;
        strings.push('');
      } else if (name === 't') counted.push(siDepth > 0 && parent !== 'rPh');
    },
    close: function (name) {
      if (name === 'si') siDepth--;
      else if (name === 't') counted.pop();
    },
    text: function (text) {
      if (counted.length === 0 || !counted[counted.length - 1]) return;
      characters += text.length;
      if (characters > MAX_SHARED_CHARACTERS) {
        throw tooLarge('its shared texts hold more than ' + grouped(MAX_SHARED_CHARACTERS) + ' characters');
      }
      strings[strings.length - 1] += text;
    }
  };
}

// Styles: which cell styles (xf elements of the first cellXfs) show dates.
function stylesReader() {
  var formatCodes = new Map();  // numFmtId → formatCode of the custom formats
  var styleFormats = [];        // numFmtId of each cell style
  var cellXfsSeen = false;
  var inFirstCellXfs = false;
  return {
    open: function (name, attrs) {
      if (name === 'numFmt') {
        formatCodes.set(Number(findAttribute(attrs, 'numFmtId')), findAttribute(attrs, 'formatCode') || '');
      } else if (name === 'cellXfs') {
        inFirstCellXfs = !cellXfsSeen;
        cellXfsSeen = true;
      } else if (name === 'xf' && inFirstCellXfs) {
        styleFormats.push(Number(findAttribute(attrs, 'numFmtId') || 0));
      }
    },
    close: function (name) {
      if (name === 'cellXfs') inFirstCellXfs = false;
    },
    text: function () {},
    dateStyles: function () {
      return styleFormats.map(function (id) { return isDateFormat(id, formatCodes); });
    }
  };
}

// Built-in formats 14–22 and 45–47 are dates and times; a custom format is a date
// when a d, m or y remains once its quoted literals and bracketed sections are gone.
function isDateFormat(id, formatCodes) {
  if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
  if (!formatCodes.has(id)) return false;
  var code = formatCodes.get(id).replace(/"[^"]*"/g, '').replace(/\[[^\]]*\]/g, '');
  return /[dmy]/i.test(code);
}

// The workbook's first sheet element: its relationship id.
function workbookReader() {
  var reader = {
    sheetSeen: false,
    firstSheetId: null,
    open: function (name, attrs, parent, uriOf) {
      if (name !== 'sheet' || reader.sheetSeen) return;
      reader.sheetSeen = true;
      reader.firstSheetId = relationshipId(attrs, uriOf);
    },
    close: function () {},
    text: function () {}
  };
  return reader;
}

// The r:id attribute, or an id attribute in the relationships namespace.
function relationshipId(attrs, uriOf) {
  var id = findAttribute(attrs, 'r:id');
  if (id !== null) return id;
  for (var i = 0; i < attrs.length; i += 2) {
    var prefix = prefixOf(attrs[i]);
    if (prefix && localName(attrs[i]) === 'id' && RELATIONSHIPS_NAMESPACES.indexOf(uriOf(prefix)) >= 0) {
      return attrs[i + 1];
    }
  }
  return null;
}

// The workbook's relationships: Id → Target (the first of each Id).
function relationshipsReader() {
  var targets = new Map();
  return {
    targets: targets,
    open: function (name, attrs) {
      var id = findAttribute(attrs, 'Id');
      if (name === 'Relationship' && id !== null && !targets.has(id)) targets.set(id, findAttribute(attrs, 'Target'));
    },
    close: function () {},
    text: function () {}
  };
}

// A promise of the archive name of the workbook's first worksheet.
function firstSheetPart(archive) {
  var workbook;
  return readXmlPart(archive, 'xl/workbook.xml', workbookReader).then(function (read) {
    workbook = read;
    return readXmlPart(archive, 'xl/_rels/workbook.xml.rels', relationshipsReader);
  }).then(function (relationships) {
    if (!workbook || !relationships) return DEFAULT_SHEET_PART;
    var target = relationships.targets.get(workbook.firstSheetId);
    return target ? partName(target) : DEFAULT_SHEET_PART;
  });
}

// A relationship target as an archive name: from the root when it begins with "/",
// else relative to xl/.
function partName(target) {
  var path = target.charAt(0) === '/' ? target.slice(1) : 'xl/' + target;
  var segments = [];
  path.split('/').forEach(function (segment) {
    if (segment === '..') segments.pop();
    else if (segment !== '.') segments.push(segment);
  });
  return segments.join('/');
}

// The worksheet: each row at its row number, each cell at its column; blank rows are not kept.
function sheetReader(strings, dateStyles) {
  var rows = new Map();  // row index → cell texts
  var tally = sheetTally();
  var rowCount = 0;      // row elements so far
  var row = null;        // the open row: {index, cells, filled}
  var cellCount = 0;     // c elements so far in the open row
  var cell = null;       // the open c element
  var inValue = false;   // inside the open cell's first v element
  var textDepth = 0;     // t elements open inside the open cell
  return {
    open: function (name, attrs) {
      if (name === 'row') {
        row = { index: rowIndex(findAttribute(attrs, 'r'), rowCount++), cells: [], filled: false };
        cellCount = 0;
      } else if (name === 'c' && row) {
        cell = {
          column: columnIndex(findAttribute(attrs, 'r'), cellCount++),
          type: findAttribute(attrs, 't'),
          style: findAttribute(attrs, 's'),
          value: null,
          inline: ''
        };
      } else if (name === 'v' && cell && cell.value === null) {
        cell.value = '';
        inValue = true;
      } else if (name === 't' && cell) {
        textDepth++;
      }
    },
    close: function (name) {
      if (name === 'v') inValue = false;
      else if (name === 't' && textDepth > 0) textDepth--;
      else if (name === 'c' && cell) {
        closeCell(row, cell, cellText(cell, strings, dateStyles), tally);
        cell = null;
        inValue = false;
        textDepth = 0;
      } else if (name === 'row' && row) {
        closeRow(rows, row, tally);
        row = null;
      }
    },
    text: function (text) {
      if (inValue) cell.value += text;
      if (textDepth > 0) cell.inline += text;
    },
    rows: function () { return sheetRows(rows); }
  };
}

function closeCell(row, cell, text, tally) {
  if (!tally.keepsCell(cell.column, text)) return;
  row.cells[cell.column] = text;
  if (!row.filled && text.trim() !== '') row.filled = true;
}

// A later row of the same number takes the place of the earlier one, even a blank one.
function closeRow(rows, row, tally) {
  if (!row.filled) {
    rows.delete(row.index);
    return;
  }
  tally.addRow(row.cells);
  rows.set(row.index, row.cells);
}

// The row's index from its one-based number, or its position when that is not usable.
function rowIndex(number, position) {
  return number !== null && /^[0-9]+$/.test(number) && Number(number) >= 1 ? Number(number) - 1 : position;
}

// The column of a cell reference such as C7 (its leading capitals in base 26, A = 1,
// minus one), or the cell's position when there are no letters or they pass XFD.
function columnIndex(reference, position) {
  var column = 0;
  for (var i = 0; reference !== null && i < reference.length && column <= LAST_COLUMN; i++) {
    var code = reference.charCodeAt(i);
    if (code < 65 || code > 90) break;  // past the capitals A to Z
    column = column * 26 + (code - 64);
  }
  return column >= 1 && column <= LAST_COLUMN ? column - 1 : position;
}

// The cell's text by its type.
function cellText(cell, strings, dateStyles) {
  var value = cell.value === null ? '' : cell.value;
  switch (cell.type) {
    case 's': return sharedString(strings, value);
    case 'inlineStr': return cell.inline;
    case 'str':
    case 'e': return value;
    case 'b': return Number(value) === 1 ? 'TRUE' : 'FALSE';
  }
  if (value.trim() === '') return '';
  var number = Number(value);
  if (!isFinite(number)) return value;  // not a number: kept as written
  return dateStyles[Number(cell.style || 0)] ? serialToDate(number) : numStr(number);
}

function sharedString(strings, index) {
  var text = index.trim() === '' ? undefined : strings[Number(index)];
  return typeof text === 'string' ? text : '';
}

// Rows in row order, holes filled with empty texts.
function sheetRows(rows) {
  var indexes = Array.from(rows.keys()).sort(function (a, b) { return a - b; });
  return indexes.map(function (index) {
    var cells = rows.get(index);
    for (var i = 0; i < cells.length; i++) {
      if (cells[i] === undefined) cells[i] = '';
    }
    return cells;
  });
}

// ---------------------------------------------------------------- date and number texts

// A 1900-system serial day number as day/month/year (05/03/2024); the time is dropped.
export function serialToDate(serial) {
  var date = new Date(Math.round((serial - 25569) * 86400000));
  if (isNaN(date.getTime())) return numStr(serial);  // past the dates the browser can hold
  return twoDigits(date.getUTCDate()) + '/' + twoDigits(date.getUTCMonth() + 1) + '/' + date.getUTCFullYear();
}

export function twoDigits(n) {
  return n < 10 ? '0' + n : String(n);
}

// A whole number as it stands; any other rounded to 12 significant digits first.
export function numStr(n) {
  var text = String(n);
  if (Number.isInteger(n)) return text;
  // Written in 12 digits or fewer already: rounding would give the same value back.
  if (text.length <= 13 && text.indexOf('e') < 0) return text;
  return String(Number(n.toPrecision(12)));
}
