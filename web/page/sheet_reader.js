// Spreadsheet reader: files and pasted text to rows of text cells.
// Every source gives a list of rows, each a list of texts; blank rows are dropped.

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

// ---------------------------------------------------------------- delimited text

// Rows of text separated by tabs (when the text holds one) or commas, with double quotes.
function parseDelimited(text) {
  var delimiter = text.indexOf('\t') >= 0 ? '\t' : ',';
  // Runs of characters that are simply added to the cell, taken whole for speed.
  var plainRun = delimiter === '\t' ? /[^\t\r\n"]+/y : /[^,\r\n"]+/y;
  var quotedRun = /[^"]+/y;
  var rows = [];
  var row = [];
  var cell = '';
  var inQuotes = false;
  function endRow() {
    row.push(cell);
    if (!isBlankRow(row)) rows.push(row);
    row = [];
    cell = '';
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
      row.push(cell);
      cell = '';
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

// ---------------------------------------------------------------- ZIP archive

var END_RECORD_SIGNATURE = 0x06054b50;
var CENTRAL_HEADER_SIGNATURE = 0x02014b50;

// A promise of a reader of the archive's entries: text(name) gives a promise of the
// entry's contents as text, or of null when the archive has no such entry.
// Offsets that point outside the data fail with the browser's own RangeError.
function unzip(data) {
  return new Promise(function (resolve) {
    var bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
    var entries = centralDirectory(bytes);
    resolve({
      text: function (name) {
        var entry = entries.get(name);
        if (!entry) return Promise.resolve(null);
        return new Promise(function (done) { done(entryText(bytes, entry)); });
      }
    });
  });
}

function dataView(bytes) {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

// length bytes from start; a range outside the data throws a RangeError.
function byteRange(bytes, start, length) {
  return new Uint8Array(bytes.buffer, bytes.byteOffset + start, length);
}

// Position of the end-of-central-directory record, or -1; it sits within the last
// 22 bytes plus the longest possible comment.
function findEndRecord(bytes) {
  var view = dataView(bytes);
  var lowest = Math.max(0, bytes.length - 65557);
  for (var at = bytes.length - 22; at >= lowest; at--) {
    if (view.getUint32(at, true) === END_RECORD_SIGNATURE) return at;
  }
  return -1;
}

// Entry name → {method, size, header}: compression method, compressed size and
// the position of its local header.
function centralDirectory(bytes) {
  var end = findEndRecord(bytes);
  if (end < 0) throw new Error(NOT_XLSX_MESSAGE);
  var view = dataView(bytes);
  var count = view.getUint16(end + 10, true);
  var at = view.getUint32(end + 16, true);
  var entries = new Map();
  for (var i = 0; i < count; i++) {
    if (view.getUint32(at, true) !== CENTRAL_HEADER_SIGNATURE) break;
    var nameLength = view.getUint16(at + 28, true);
    var name = utf8(byteRange(bytes, at + 46, nameLength));
    if (!entries.has(name)) {
      entries.set(name, {
        method: view.getUint16(at + 10, true),
        size: view.getUint32(at + 20, true),
        header: view.getUint32(at + 42, true)
      });
    }
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return entries;
}

// The entry's contents as text, or a promise of them when they are deflated.
function entryText(bytes, entry) {
  if (entry.method !== 0 && entry.method !== 8) throw new Error(COMPRESSION_MESSAGE);
  var view = dataView(bytes);
  var start = entry.header + 30 + view.getUint16(entry.header + 26, true) + view.getUint16(entry.header + 28, true);
  var data = byteRange(bytes, start, entry.size);
  return entry.method === 0 ? utf8(data) : inflateText(data);
}

// A promise of raw deflate data (no zlib header), inflated by the browser, as UTF-8
// text. Reading the chunks one by one is several times faster than draining the
// stream through a Response, and decoding them as they come keeps no inflated copy.
function inflateText(data) {
  var inflater = new DecompressionStream('deflate-raw');
  var writer = inflater.writable.getWriter();
  // A damaged stream rejects these too; the reader below reports it.
  writer.write(data).catch(function () {});
  writer.close().catch(function () {});
  var reader = inflater.readable.getReader();
  var decoder = new TextDecoder('utf-8');
  var pieces = [];
  function next() {
    return reader.read().then(function (chunk) {
      if (chunk.done) {
        pieces.push(decoder.decode());
        return pieces.join('');
      }
      pieces.push(decoder.decode(chunk.value, { stream: true }));
      return next();
    });
  }
  return next();
}

// ---------------------------------------------------------------- XML parts
//
// A part is read by a reader object, fed element by element in document order:
//   open(name, attrs, parent, uriOf)  name and parent are local names (prefix left out);
//                                     attrs is a flat list [name, value, name, value, …]
//                                     of qualified names; uriOf(prefix) gives the
//                                     namespace a prefix stands for at this element;
//   close(name);  text(text)          character data, entities and CDATA resolved.
// The scanner below reads well-formed parts straight from the text, which is several
// times faster than building a document. A part it does not accept, for whatever
// reason, is read by the browser's XML parser instead, and whatever elements that
// yields are used, so damaged XML is read as the browser reads it.

// A fresh reader from newReader, fed with the part's text.
function readXml(text, newReader) {
  var reader = newReader();
  if (scanXml(text, reader)) return reader;
  reader = newReader();
  walkDocument(new DOMParser().parseFromString(text, 'application/xml'), reader);
  return reader;
}

// A promise of the reader fed with the archive's entry, or of null when there is none.
function readXmlPart(archive, name, newReader) {
  return archive.text(name).then(function (text) {
    return text === null ? null : readXml(text, newReader);
  });
}

// The value of the attribute with this qualified name, or null.
function findAttribute(attrs, name) {
  for (var i = 0; i < attrs.length; i += 2) {
    if (attrs[i] === name) return attrs[i + 1];
  }
  return null;
}

function prefixOf(name) {
  var colon = name.indexOf(':');
  return colon < 0 ? '' : name.slice(0, colon);
}

function localName(name) {
  return name.slice(name.indexOf(':') + 1);
}

// Feeds the elements the browser's parser yielded to the reader.
function walkDocument(doc, reader) {
  var root = doc.documentElement;
  var names = [];
  var current = null;
  function uriOf(prefix) { return current.lookupNamespaceURI(prefix); }
  var node = root;
  while (node) {
    if (node.nodeType === Node.ELEMENT_NODE) {
      current = node;
      reader.open(node.localName, attributeList(node), names.length ? names[names.length - 1] : '', uriOf);
      names.push(node.localName);
      if (node.firstChild) { node = node.firstChild; continue; }
      reader.close(names.pop());
    } else if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE) {
      reader.text(node.data);
    }
    while (node !== root && !node.nextSibling) {
      node = node.parentNode;
      reader.close(names.pop());
    }
    node = node === root ? null : node.nextSibling;
  }
}

function attributeList(element) {
  var attrs = [];
  for (var i = 0; i < element.attributes.length; i++) {
    attrs.push(element.attributes[i].name, element.attributes[i].value);
  }
  return attrs;
}

// ---------------------------------------------------------------- XML scanner
//
// Accepts a strict subset of XML: ASCII names with at most one prefix, declared
// prefixes, quoted attributes without duplicates, the five named entities and
// character references, CDATA, comments, processing instructions, an XML
// declaration of version 1.0 in UTF-8, one root element, matching end tags.
// Anything else (a DOCTYPE included) makes scanXml answer false.

var XML_NAMESPACE = 'http://www.w3.org/XML/1998/namespace';
var PLAIN_ATTRIBUTE_VALUE = /^[^&\t\n\r]*$/;
var XML_DECLARATION = new RegExp('<\\?xml[ \\t\\r\\n]+version[ \\t\\r\\n]*=[ \\t\\r\\n]*(["\'])1\\.0\\1' +
  '(?:[ \\t\\r\\n]+encoding[ \\t\\r\\n]*=[ \\t\\r\\n]*(["\'])[Uu][Tt][Ff]-8\\2)?' +
  '(?:[ \\t\\r\\n]+standalone[ \\t\\r\\n]*=[ \\t\\r\\n]*(["\'])(?:yes|no)\\3)?[ \\t\\r\\n]*\\?>', 'y');
var PI_TARGET = /<\?([A-Za-z_][\w.-]*)(?:[ \t\r\n]|\?>)/y;
var ONLY_XML_SPACE = /^[ \t\r\n]*$/;
var NOT_XML_CHARACTER = /[\0-\x08\x0B\x0C\x0E-\x1F\uFFFE\uFFFF]/;
var NAMED_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: '\'' };

// Feeds the reader from the text; false when the text is not in the accepted subset.
function scanXml(text, reader) {
  if (NOT_XML_CHARACTER.test(text)) return false;
  var scan = {
    text: text,
    reader: reader,
    names: [],      // qualified names of the open elements
    locals: [],     // their local names
    scopes: [new Map([['xml', XML_NAMESPACE]])],  // prefix → namespace, per open element
    rootClosed: false,
    uriOf: null,
    // What the text holds anywhere, so that pieces without it skip its work.
    hasReturn: text.indexOf('\r') >= 0,
    hasReference: text.indexOf('&') >= 0,
    hasCDataEnd: text.indexOf(']]>') >= 0
  };
  scan.uriOf = function (prefix) { return scan.scopes[scan.scopes.length - 1].get(prefix); };
  XML_DECLARATION.lastIndex = 0;
  var at = XML_DECLARATION.test(text) ? XML_DECLARATION.lastIndex : 0;
  while (at < text.length) {
    var next = text.indexOf('<', at);
    if (next < 0) next = text.length;
    if (next > at && !scanText(scan, text.slice(at, next))) return false;
    if (next === text.length) break;
    at = scanMarkup(scan, next);
    if (at < 0) return false;
  }
  return scan.rootClosed && scan.names.length === 0;
}

// Character data between two pieces of markup.
function scanText(scan, raw) {
  if (scan.names.length === 0) return ONLY_XML_SPACE.test(raw);
  if (scan.hasCDataEnd && raw.indexOf(']]>') >= 0) return false;
  var text = scan.hasReturn ? normalizeLineEnds(raw) : raw;
  if (scan.hasReference) text = resolveReferences(text);
  if (text === null) return false;
  scan.reader.text(text);
  return true;
}

// The markup starting at the '<' at position at; answers the position after it, or -1.
function scanMarkup(scan, at) {
  var text = scan.text;
  switch (text.charAt(at + 1)) {
    case '/': return scanEndTag(scan, at);
    case '?': return scanProcessingInstruction(text, at);
    case '!':
      if (text.startsWith('<!--', at)) return scanComment(text, at);
      if (text.startsWith('<![CDATA[', at)) return scanCData(scan, at);
      return -1;
    default: return scanStartTag(scan, at);
  }
}

// A start tag, read character by character (this is the scanner's busiest work).
function scanStartTag(scan, at) {
  if (scan.rootClosed) return -1;
  var text = scan.text;
  var pos = nameEnd(text, at + 1);
  if (pos < 0) return -1;
  var name = text.slice(at + 1, pos);
  var prefixed = name.indexOf(':') >= 0;
  var inherited = scan.scopes[scan.scopes.length - 1];
  var own = null;  // this element's scope, once it declares a prefix
  var attrs = [];
  var selfClosing = false;
  for (;;) {
    var next = skipXmlSpace(text, pos);
    selfClosing = text.startsWith('/>', next);
    if (selfClosing || text.charAt(next) === '>') {
      pos = selfClosing ? next + 2 : next + 1;
      break;
    }
    if (next === pos) return -1;  // an attribute needs white space before it
    var attribute = scanAttribute(text, next);
    if (!attribute || findAttribute(attrs, attribute.name) !== null) return -1;
    attrs.push(attribute.name, attribute.value);
    if (attribute.name.indexOf(':') >= 0) prefixed = true;
    var declared = declaredPrefix(attribute.name);
    if (declared !== null) {
      if (!isValidDeclaration(declared, attribute.value)) return -1;
      if (!own) own = new Map(inherited);
      own.set(declared, attribute.value);
    }
    pos = attribute.end;
  }
  var scope = own || inherited;
  if (prefixed && !namesAreDeclared(name, attrs, scope)) return -1;
  openElement(scan, name, attrs, scope);
  if (selfClosing) closeElement(scan);
  return pos;
}

// name="value" or name='value' at position at: {name, value, end}, or null.
function scanAttribute(text, at) {
  var end = nameEnd(text, at);
  if (end < 0) return null;
  var equals = skipXmlSpace(text, end);
  if (text.charAt(equals) !== '=') return null;
  var open = skipXmlSpace(text, equals + 1);
  var quote = text.charAt(open);
  if (quote !== '"' && quote !== '\'') return null;
  var close = text.indexOf(quote, open + 1);
  if (close < 0) return null;
  var raw = text.slice(open + 1, close);
  if (raw.indexOf('<') >= 0) return null;
  var value = PLAIN_ATTRIBUTE_VALUE.test(raw) ? raw : attributeValue(raw);
  return value === null ? null : { name: text.slice(at, end), value: value, end: close + 1 };
}

// The end of the name starting at position at, or -1: ASCII letters, digits, _ . -,
// beginning with a letter or _, with at most one colon followed by a letter or _.
function nameEnd(text, at) {
  if (!isNameStart(text.charCodeAt(at))) return -1;
  var colonSeen = false;
  var i = at + 1;
  for (; i < text.length; i++) {
    var code = text.charCodeAt(i);
    if (isNameStart(code) || (code >= 48 && code <= 57) || code === 45 || code === 46) continue;
    if (code !== 58 || colonSeen || !isNameStart(text.charCodeAt(i + 1))) break;
    colonSeen = true;
  }
  return i;
}

function isNameStart(code) {
  return (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code === 95;
}

function skipXmlSpace(text, at) {
  while (true) {
    var ch = text.charAt(at);
    if (ch !== ' ' && ch !== '\n' && ch !== '\t' && ch !== '\r') return at;
    at++;
  }
}

// The prefix an xmlns attribute declares ('' for the default namespace), or null.
function declaredPrefix(name) {
  if (name === 'xmlns') return '';
  return name.startsWith('xmlns:') ? name.slice(6) : null;
}

function isValidDeclaration(prefix, uri) {
  if (prefix === '') return true;
  if (prefix === 'xmlns' || uri === '') return false;
  return prefix !== 'xml' || uri === XML_NAMESPACE;
}

// Every prefix is declared, and no two attributes share a namespace and local name.
function namesAreDeclared(name, attrs, scope) {
  var prefix = prefixOf(name);
  if (prefix && !scope.has(prefix)) return false;
  var expanded = [];
  for (var i = 0; i < attrs.length; i += 2) {
    prefix = prefixOf(attrs[i]);
    if (!prefix || prefix === 'xmlns') continue;
    if (!scope.has(prefix)) return false;
    var key = scope.get(prefix) + ' ' + localName(attrs[i]);
    if (expanded.indexOf(key) >= 0) return false;
    expanded.push(key);
  }
  return true;
}

function openElement(scan, name, attrs, scope) {
  var local = localName(name);
  var parent = scan.locals.length ? scan.locals[scan.locals.length - 1] : '';
  scan.names.push(name);
  scan.locals.push(local);
  scan.scopes.push(scope);
  scan.reader.open(local, attrs, parent, scan.uriOf);
}

function closeElement(scan) {
  scan.names.pop();
  scan.scopes.pop();
  scan.reader.close(scan.locals.pop());
  if (scan.names.length === 0) scan.rootClosed = true;
}

function scanEndTag(scan, at) {
  if (scan.names.length === 0) return -1;
  var open = scan.names[scan.names.length - 1];
  var end = at + 2 + open.length;
  if (!scan.text.startsWith(open, at + 2) || nameEnd(scan.text, at + 2) !== end) return -1;
  var close = skipXmlSpace(scan.text, end);
  if (scan.text.charAt(close) !== '>') return -1;
  closeElement(scan);
  return close + 1;
}

function scanComment(text, at) {
  var end = text.indexOf('-->', at + 4);
  if (end < 0) return -1;
  var body = text.slice(at + 4, end);
  if (body.indexOf('--') >= 0 || body.endsWith('-')) return -1;
  return end + 3;
}

function scanCData(scan, at) {
  var end = scan.text.indexOf(']]>', at + 9);
  if (end < 0 || scan.names.length === 0) return -1;
  scan.reader.text(normalizeLineEnds(scan.text.slice(at + 9, end)));
  return end + 3;
}

// Processing instructions are skipped; one that names itself xml (a second or late
// XML declaration) is not accepted.
function scanProcessingInstruction(text, at) {
  PI_TARGET.lastIndex = at;
  var target = PI_TARGET.exec(text);
  if (!target || target[1].toLowerCase() === 'xml') return -1;
  var end = text.indexOf('?>', at + 2);
  return end < 0 ? -1 : end + 2;
}

function normalizeLineEnds(text) {
  return text.indexOf('\r') < 0 ? text : text.replace(/\r\n?/g, '\n');
}

// An attribute's value as the XML parser gives it: literal white space becomes spaces.
function attributeValue(raw) {
  return resolveReferences(normalizeLineEnds(raw).replace(/[\t\n]/g, ' '));
}

// The text with its entity and character references replaced; null when one is not valid.
function resolveReferences(raw) {
  var amp = raw.indexOf('&');
  if (amp < 0) return raw;
  var text = '';
  var from = 0;
  while (amp >= 0) {
    var semicolon = raw.indexOf(';', amp);
    if (semicolon < 0) return null;
    var replacement = referenceText(raw.slice(amp + 1, semicolon));
    if (replacement === null) return null;
    text += raw.slice(from, amp) + replacement;
    from = semicolon + 1;
    amp = raw.indexOf('&', from);
  }
  return text + raw.slice(from);
}

// The text of a reference's name (between & and ;), or null.
function referenceText(name) {
  if (Object.prototype.hasOwnProperty.call(NAMED_ENTITIES, name)) return NAMED_ENTITIES[name];
  var code = NaN;
  if (/^#x[0-9A-Fa-f]+$/.test(name)) code = parseInt(name.slice(2), 16);
  else if (/^#[0-9]+$/.test(name)) code = parseInt(name.slice(1), 10);
  return isXmlCharacter(code) ? String.fromCodePoint(code) : null;
}

function isXmlCharacter(code) {
  return code === 0x9 || code === 0xA || code === 0xD ||
    (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
    (code >= 0x10000 && code <= 0x10FFFF);
}

// ---------------------------------------------------------------- workbook

var DEFAULT_SHEET_PART = 'xl/worksheets/sheet1.xml';
var RELATIONSHIPS_NAMESPACES = [
  'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  'http://purl.oclc.org/ooxml/officeDocument/relationships'
];
var LAST_COLUMN = 16384;  // XFD, the last column a worksheet can have

// A promise of the rows of the workbook's first worksheet.
function readXlsx(bytes) {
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
  return {
    strings: strings,
    open: function (name, attrs, parent) {
      if (name === 'si') { siDepth++; strings.push(''); }
      else if (name === 't') counted.push(siDepth > 0 && parent !== 'rPh');
    },
    close: function (name) {
      if (name === 'si') siDepth--;
      else if (name === 't') counted.pop();
    },
    text: function (text) {
      if (counted.length > 0 && counted[counted.length - 1]) strings[strings.length - 1] += text;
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

// The worksheet: each row at its row number, each cell at its column.
function sheetReader(strings, dateStyles) {
  var rows = new Map();  // row index → cell texts
  var rowCount = 0;      // row elements so far
  var cells = null;      // the open row's cell texts
  var cellCount = 0;     // c elements so far in the open row
  var cell = null;       // the open c element
  var inValue = false;   // inside the open cell's first v element
  var textDepth = 0;     // t elements open inside the open cell
  return {
    open: function (name, attrs) {
      if (name === 'row') {
        cells = [];
        cellCount = 0;
        rows.set(rowIndex(findAttribute(attrs, 'r'), rowCount++), cells);
      } else if (name === 'c' && cells) {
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
        cells[cell.column] = cellText(cell, strings, dateStyles);
        cell = null;
        inValue = false;
        textDepth = 0;
      } else if (name === 'row') cells = null;
    },
    text: function (text) {
      if (inValue) cell.value += text;
      if (textDepth > 0) cell.inline += text;
    },
    rows: function () { return sheetRows(rows); }
  };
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

// Rows in row order, holes filled with empty texts, blank rows dropped.
function sheetRows(rows) {
  var indexes = Array.from(rows.keys()).sort(function (a, b) { return a - b; });
  var result = [];
  indexes.forEach(function (index) {
    var cells = rows.get(index);
    for (var i = 0; i < cells.length; i++) {
      if (cells[i] === undefined) cells[i] = '';
    }
    if (!isBlankRow(cells)) result.push(cells);
  });
  return result;
}

// ---------------------------------------------------------------- date and number texts

// A 1900-system serial day number as day/month/year (05/03/2024); the time is dropped.
function serialToDate(serial) {
  var date = new Date(Math.round((serial - 25569) * 86400000));
  if (isNaN(date.getTime())) return numStr(serial);  // past the dates the browser can hold
  return twoDigits(date.getUTCDate()) + '/' + twoDigits(date.getUTCMonth() + 1) + '/' + date.getUTCFullYear();
}

function twoDigits(n) {
  return n < 10 ? '0' + n : String(n);
}

// A whole number as it stands; any other rounded to 12 significant digits first.
function numStr(n) {
  var text = String(n);
  if (Number.isInteger(n)) return text;
  // Written in 12 digits or fewer already: rounding would give the same value back.
  if (text.length <= 13 && text.indexOf('e') < 0) return text;
  return String(Number(n.toPrecision(12)));
}
