// A result workbook as another maker's reader (openpyxl) reads it: tests/e2e/read_workbook.py.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

const READER = fileURLToPath(new URL('./read_workbook.py', import.meta.url));
// Debian's Python, which python3-openpyxl is installed for, even when another python3 comes first on PATH.
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

// {order: sheet names, sheets: {name: {freeze, filter, widths, rows: [[{t, v, bold, format, fill}]]}}}
export function readWorkbook(file) {
  return JSON.parse(execFileSync(PYTHON, [READER, file], { encoding: 'utf8' }));
}
