// Spreadsheet reader: the XML parts of a workbook, fed to a reader element by element.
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

import { grouped, tooLarge } from './sheet_reader.js';

// The browser's parser takes some microseconds for each element while the page waits, so a
// part it is to read may hold no more than this many tags.
var MAX_PARSED_TAGS = 1000000;

// A fresh reader from newReader, fed with the part's text.
function readXml(text, newReader) {
  var reader = newReader();
  if (scanXml(text, reader)) return reader;
  if (holdsMoreTags(text, MAX_PARSED_TAGS)) {
    throw tooLarge('a part of it that is damaged or unusual holds more than ' + grouped(MAX_PARSED_TAGS) + ' tags');
  }
  reader = newReader();
  walkDocument(new DOMParser().parseFromString(text, 'application/xml'), reader);
  return reader;
}

// A promise of the reader fed with the archive's entry, or of null when there is none.
export function readXmlPart(archive, name, newReader) {
  return archive.text(name).then(function (text) {
    return text === null ? null : readXml(text, newReader);
  });
}

// Whether the text holds more than limit '<' characters.
function holdsMoreTags(text, limit) {
  var count = 0;
  for (var at = text.indexOf('<'); at >= 0; at = text.indexOf('<', at + 1)) {
    if (++count > limit) return true;
  }
  return false;
}

// The value of the attribute with this qualified name, or null.
export function findAttribute(attrs, name) {
  for (var i = 0; i < attrs.length; i += 2) {
    if (attrs[i] === name) return attrs[i + 1];
  }
  return null;
}

export function prefixOf(name) {
  var colon = name.indexOf(':');
  return colon < 0 ? '' : name.slice(0, colon);
}

export function localName(name) {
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
// declaration of version 1.0 in UTF-8, one root element, matching end tags, elements
// nested at most MAX_XML_DEPTH deep. Anything else (a DOCTYPE included) makes scanXml
// answer false.

var XML_NAMESPACE = 'http://www.w3.org/XML/1998/namespace';
var PLAIN_ATTRIBUTE_VALUE = /^[^&\t\n\r]*$/;
var XML_DECLARATION = new RegExp('<\\?xml[ \\t\\r\\n]+version[ \\t\\r\\n]*=[ \\t\\r\\n]*(["\'])1\\.0\\1' +
  '(?:[ \\t\\r\\n]+encoding[ \\t\\r\\n]*=[ \\t\\r\\n]*(["\'])[Uu][Tt][Ff]-8\\2)?' +
  '(?:[ \\t\\r\\n]+standalone[ \\t\\r\\n]*=[ \\t\\r\\n]*(["\'])(?:yes|no)\\3)?[ \\t\\r\\n]*\\?>', 'y');
var PI_TARGET = /<\?([A-Za-z_][\w.-]*)(?:[ \t\r\n]|\?>)/y;
var ONLY_XML_SPACE = /^[ \t\r\n]*$/;
// eslint-disable-next-line no-control-regex -- the characters XML 1.0 does not allow
var NOT_XML_CHARACTER = /[\0-\x08\x0B\x0C\x0E-\x1F\uFFFE\uFFFF]/;
var NAMED_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: '\'' };
// Workbook parts nest a handful of levels. Deeper ones go to the browser's parser (which stops
// at 5,000 levels), so the open-element lists here cannot grow with the part.
var MAX_XML_DEPTH = 256;

// Feeds the reader from the text; false when the text is not in the accepted subset.
export function scanXml(text, reader) {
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
  if (scan.rootClosed || scan.names.length >= MAX_XML_DEPTH) return -1;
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
