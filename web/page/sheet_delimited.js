// Spreadsheet reader: delimited text (tab or comma separated, as pasted from Excel or saved as .csv).

import { isBlankRow, sheetTally } from './sheet_reader.js';

// Rows of text separated by tabs (when the text holds one) or commas, with double quotes.
// Past a cap (sheet_reader.js) it throws the message for the clerk.
export function parseDelimited(text) {
  var delimiter = text.indexOf('\t') >= 0 ? '\t' : ',';
  // Runs of characters that are simply added to the cell, taken whole for speed.
  var plainRun = delimiter === '\t' ? /[^\t\r\n"]+/y : /[^,\r\n"]+/y;
  var quotedRun = /[^"]+/y;
  var rows = [];
  var row = [];
  var cell = '';
  var inQuotes = false;
  var tally = sheetTally();
  function endCell() {
    if (tally.keepsCell(row.length, cell)) row.push(cell);
    cell = '';
  }
  function endRow() {
    endCell();
    if (!isBlankRow(row)) {
      tally.addRow(row);
      rows.push(row);
    }
    row = [];
  }
  var i = 0;
  while (i < text.length) {
    var run = inQuotes ? quotedRun : plainRun;
    run.lastIndex = i;
    if (run.test(text)) {
      cell += text.slice(i, run.lastIndex);
      i = run.lastIndex;
      continue;
    }
    var ch = text[i];
    if (inQuotes) {
      // ch is a double quote: a doubled one stands for itself, a lone one ends the quotes.
      if (text[i + 1] === '"') { cell += '"'; i++; }
      else inQuotes = false;
    } else if (ch === '"' && cell === '') {
      inQuotes = true;
    } else if (ch === delimiter) {
      endCell();
    } else if (ch === '\r' || ch === '\n') {
      if (ch === '\r' && text[i + 1] === '\n') i++;
      endRow();
    } else {
      cell += ch;
    }
    i++;
  }
  if (cell !== '' || row.length > 0) endRow();
  return rows;
}
