// A result workbook as another maker's reader (openpyxl) reads it: tests/e2e/read_workbook.py.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const READER = fileURLToPath(new URL('./read_workbook.py', import.meta.url));

// {order: sheet names, sheets: {name: {freeze, filter, widths, rows: [[{t, v, bold, format, fill}]]}}}
export function readWorkbook(file) {
  return JSON.parse(execFileSync('python3', [READER, file], { encoding: 'utf8' }));
}
