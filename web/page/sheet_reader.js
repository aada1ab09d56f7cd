// Spreadsheet reader: files and pasted text to rows of text cells.
