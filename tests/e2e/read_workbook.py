#!/usr/bin/env python3
"""Prints a workbook as openpyxl, the reader of another maker, reads it: per sheet its cells (type
and value), the heading's boldness, the frozen cell, the filter and each cell's fill, as JSON."""
import datetime
import json
import sys

import openpyxl


def cell_json(cell):
    value = cell.value
    if isinstance(value, datetime.datetime):
        value = value.strftime('%d/%m/%Y')
    fill = cell.fill.fgColor.rgb if cell.fill is not None and cell.fill.fill_type == 'solid' else None
    return {'t': cell.data_type, 'v': value, 'bold': bool(cell.font and cell.font.b),
            'format': cell.number_format, 'fill': fill if isinstance(fill, str) else None}


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = {}
    for sheet in book.worksheets:
        sheets[sheet.title] = {
            'freeze': sheet.freeze_panes,
            'filter': sheet.auto_filter.ref,
            'widths': {key: dim.width for key, dim in sheet.column_dimensions.items()},
            'rows': [[cell_json(c) for c in row] for row in sheet.iter_rows()],
        }
    print(json.dumps({'order': book.sheetnames, 'sheets': sheets}))


if __name__ == '__main__':
    main(sys.argv[1])
