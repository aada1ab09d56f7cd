// The clerk's spreadsheets for the end-to-end tests: EXP Issue rows and DUP rows, written as
// .xlsx files and read back cell by cell as the clerk's sheet shows them.
import ExcelJS from 'exceljs';

export const ISSUE_HEAD = ['Sl', 'Buyer', 'Master LC/Contract No', 'EXP Importer Desc', 'Commodity Code', 'Incoterm',
  'Country', 'Unit', 'Quantity', 'Invoice No', 'Invoice Date', 'Invoice Amount', 'CMT', 'Frieght',
  'Insurance', 'Other Charges', 'Carrier', 'Destination Port', 'Transport Doc Type', 'Transport Doc No',
  'Transport Doc Date', 'Port of Shipment', 'Sector', 'Signatory', 'Remarks'];

// The fields of the default map: sheet column → the portal's label.
export const ISSUE_FIELDS = [[3, 'EXP Importer Desc'], [4, 'Commodity Code'], [5, 'Incoterm Used'],
  [6, 'Country Code'], [7, 'Unit'], [8, 'Quantity'], [9, 'Invoice No'], [10, 'Invoice Date'],
  [11, 'Invoice Amount'], [12, 'CMT Amount'], [13, 'Frieght'], [14, 'Insurance'], [15, 'Other Charges'],
  [16, 'Name of Carrier/Vessel'], [17, 'Destination Port'], [18, 'Transport Doc Type'],
  [19, 'Transport Doc No'], [20, 'Transport Doc Date'], [21, 'Port of Shipment'], [22, 'Sector'],
  [23, 'Signatory'], [24, 'Remarks']];

export function issueRow(n, contract) {
  return [String(n), 'Buyer ' + n, contract, `Importer ${n}, "Hamburg"`, '62034200', 'FOB', 'DE', 'PCS',
    String(100 * n), `KTR-2026-${n}`, `0${n}/11/2026`, `${1000 + n}.50`, '12', '3', '1', '0', 'MV Sea ' + n,
    'Hamburg', 'BL', 'BL-' + n, `1${n}/11/2026`, '301', '01', 'S01', n % 2 ? '' : 'Remark ' + n];
}

export const DUP_HEAD = ['ADSCODE', 'EXP Serial', 'EXP Year', 'Invoice Amount Confirmed By Customs',
  'CMT Amount Confirmed by Customs', 'Freight', 'Custom Office', 'Bill of Export Number',
  'Bill of Export Date', 'Shipment Date', 'Duplicate Date', 'Remarks'];

// One DUP row; `dates` are written as the clerk's sheets write them, in several ways.
export function dupRow(serial, remarks, dates = ['5-3-26', '2026-03-15 10:30', '15 March 2026'], year = '2026') {
  return ['2859', serial, year, '12,345.50', '1 200', '300', '301 - Chittagong Customs House', 'C-' + serial,
    ...dates, remarks];
}

// Writes the rows under `head` (after the `above` rows) as the first sheet of an .xlsx file.
export async function writeBook(file, head, rows, above = []) {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet('Sheet1');
  for (const row of above) sheet.addRow(row);
  sheet.addRow(head);
  for (const row of rows) sheet.addRow(row);
  await book.xlsx.writeFile(file);
}

// The first sheet's rows as the cells' shown texts, `width` cells each (blank rows kept).
export async function readBook(file, width) {
  const book = new ExcelJS.Workbook();
  await book.xlsx.readFile(file);
  const rows = [];
  book.worksheets[0].eachRow({ includeEmpty: true }, (row) => rows.push(Array.from({ length: width }, (_, i) => row.getCell(i + 1).text)));
  return rows;
}
