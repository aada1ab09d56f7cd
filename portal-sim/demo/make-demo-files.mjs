// Writes the demo files of the practice portal into this folder: an EXP Issue sheet, a Duplicate
// Reporting sheet and download lines. Run again after changing it: node portal-sim/demo/make-demo-files.mjs
//
// The EXPs named here are the demo account's three earlier EXPs (AD code 2859, serials
// 138582-138584, invoices KTR<year><last four digits of the serial>). Their year is DEMO_YEAR, which
// portal-sim/demo.sh passes to the portal as --year: keep the two the same.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ExcelJS from 'exceljs';

const DEMO_YEAR = '2026';
const AD_CODE = '2859';
const HISTORY_SERIALS = ['138582', '138583', '138584'];
const here = path.dirname(fileURLToPath(import.meta.url));

// The EXP Issue sheet in the default column layout: the contract in the third column, then the
// portal's fields in form order. Any contract number loads on the practice portal except the two
// refused on purpose (LC-NOT-MINE, LC-EXPIRED); lists take the portal's codes.
const ISSUE_HEAD = ['Sl', 'Buyer', 'Master LC/Contract No', 'EXP Importer Desc', 'Commodity Code', 'Incoterm',
  'Country', 'Unit', 'Quantity', 'Invoice No', 'Invoice Date', 'Invoice Amount', 'CMT', 'Frieght',
  'Insurance', 'Other Charges', 'Carrier', 'Destination Port', 'Transport Doc Type', 'Transport Doc No',
  'Transport Doc Date', 'Port of Shipment', 'Sector', 'Signatory', 'Remarks'];

const ISSUE_ROWS = [
  ['1', 'H&M', 'LC-0417-HM-2201', 'H AND M HENNES AND MAURITZ GBC AB, STOCKHOLM', '61091000', 'FOB', 'DE', 'PCS',
    '12000', 'DKL-INV-1101', '04/11/2025', '45600.00', '9120', '0', '0', '0', 'MV Kota Bahagia', 'Hamburg',
    'BL', 'CGP-HAM-77101', '12/11/2025', '301', '01', 'S01', ''],
  ['2', 'PVH', 'SC-PVH-88415', 'PVH CORP, 200 MADISON AVENUE, NEW YORK', '61051000', 'FOB', 'US', 'DZN',
    '850', 'DKL-INV-1102', '06/11/2025', '30175.50', '6035', '0', '0', '0', 'MV Maersk Kensington',
    'New York', 'BL', 'CGP-NYC-55120', '15/11/2025', '301', '01', 'S01', 'Partial shipment'],
  ['3', 'Primark', 'LC-0417-PK-3307', 'PRIMARK STORES LTD, READING', '62034200', 'CFR', 'GB', 'PCS',
    '8400', 'DKL-INV-1103', '10/11/2025', '33180.00', '6636', '1250', '0', '0', 'MV Hansa Freyburg',
    'Felixstowe', 'BL', 'CGP-FXT-30411', '18/11/2025', '301', '01', 'S02', ''],
  ['4', 'Inditex', 'SC-ITX-51002', 'INDITEX SA, ARTEIXO, A CORUNA', '61103000', 'FOB', 'ES', 'PCS',
    '5600', 'DKL-INV-1104', '12/11/2025', '27440.00', '5488', '0', '0', '0', 'Turkish Airlines TK713',
    'Madrid', 'AWB', '235-44871230', '14/11/2025', '101', '01', 'S01', 'By air'],
  ['5', 'Uniqlo', 'LC-0417-UQ-6120', 'UNIQLO CO LTD, YAMAGUCHI', '61099000', 'FOB', 'JP', 'PCS',
    '15000', 'DKL-INV-1105', '17/11/2025', '52500.00', '10500', '0', '0', '0', 'MV ONE Harmony', 'Tokyo',
    'BL', 'CGP-TYO-90233', '25/11/2025', '301', '01', 'S01', ''],
];

// The Duplicate Reporting sheet: a title and a blank row above the headings, one row per EXP of
// the demo account, every row marked APPLY.
const DUP_HEAD = ['ADSCODE', 'EXP Serial', 'EXP Year', 'Invoice Amount Confirmed By Customs',
  'CMT Amount Confirmed by Customs', 'Freight', 'Custom Office', 'Bill of Export Number',
  'Bill of Export Date', 'Shipment Date', 'Duplicate Date', 'Remarks'];

const DUP_VALUES = [
  ['45600.00', '9120', '0', '301 - Chittagong Customs House', '1023871', '13/11/2025', '15/11/2025', '20/11/2025'],
  ['30175.50', '6035', '0', '301 - Chittagong Customs House', '1023995', '16/11/2025', '18/11/2025', '24/11/2025'],
  ['33180.00', '6636', '1250', '302 - Chittagong Customs House, Private ICD', '1024102', '19/11/2025',
    '21/11/2025', '27/11/2025'],
];

async function writeSheet(file, sheetName, rows, columnWidth) {
  const book = new ExcelJS.Workbook();
  book.creator = 'Formiqa demo';
  const sheet = book.addWorksheet(sheetName);
  for (const row of rows) sheet.addRow(row);
  sheet.columns.forEach((column) => { column.width = columnWidth; });
  await book.xlsx.writeFile(path.join(here, file));
}

function invoiceOf(serial) {
  return 'KTR' + DEMO_YEAR + serial.slice(-4);
}

await writeSheet('EXP Issue sample.xlsx', 'EXP', [ISSUE_HEAD, ...ISSUE_ROWS], 16);

const dupRows = HISTORY_SERIALS.map((serial, n) => {
  const [invoice, cmt, freight, office, bill, billDate, shipDate, dupDate] = DUP_VALUES[n];
  return [AD_CODE, serial, DEMO_YEAR, invoice, cmt, freight, office, bill, billDate, shipDate, dupDate, 'APPLY'];
});
await writeSheet('EXP Duplicate sample.xlsx', 'DUP',
  [['Duplicate reporting, demo account'], [], DUP_HEAD, ...dupRows], 18);

const downloadLines = ['AD Code\tEXP Serial\tEXP Year\tInvoice No',
  ...HISTORY_SERIALS.map((serial) => [AD_CODE, serial, DEMO_YEAR, invoiceOf(serial)].join('\t'))];
fs.writeFileSync(path.join(here, 'EXP Download lines.txt'), downloadLines.join('\n') + '\n');
