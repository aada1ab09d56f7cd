// Spreadsheet reader: the ZIP archive an .xlsx file is, its entries read as text.

import {
  COMPRESSION_MESSAGE, MAX_PART_BYTES, NOT_XLSX_MESSAGE, megabytes, tooLarge, utf8
} from './sheet_reader.js';

var END_RECORD_SIGNATURE = 0x06054b50;
var CENTRAL_HEADER_SIGNATURE = 0x02014b50;

// A promise of a reader of the archive's entries: text(name) gives a promise of the
// entry's contents as text, or of null when the archive has no such entry.
// Offsets that point outside the data fail with the browser's own RangeError.
export function unzip(data) {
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

// The entry's contents as text, or a promise of them when they are deflated. The sizes the
// archive claims are not trusted: the cap applies to what the entry really unpacks to.
function entryText(bytes, entry) {
  if (entry.method !== 0 && entry.method !== 8) throw new Error(COMPRESSION_MESSAGE);
  var view = dataView(bytes);
  var start = entry.header + 30 + view.getUint16(entry.header + 26, true) + view.getUint16(entry.header + 28, true);
  var data = byteRange(bytes, start, entry.size);
  if (entry.method === 8) return inflateText(data);
  if (data.length > MAX_PART_BYTES) throw partTooLarge();
  return utf8(data);
}

function partTooLarge() {
  return tooLarge('a part of it unpacks to more than ' + megabytes(MAX_PART_BYTES));
}

// Deflated input is handed to the browser this much at a time: the browser inflates a whole
// piece before the first output can be read, and a piece unpacks to at most about a thousand
// times its size.
var INFLATE_PIECE_BYTES = 16 * 1024;

// A promise of raw deflate data (no zlib header), inflated by the browser, as UTF-8 text;
// it fails once the output passes the cap. Reading the chunks one by one is several times
// faster than draining the stream through a Response, and decoding them as they come keeps
// no inflated copy.
function inflateText(data) {
  var inflater = new DecompressionStream('deflate-raw');
  feedInPieces(inflater.writable.getWriter(), data);
  var reader = inflater.readable.getReader();
  var decoder = new TextDecoder('utf-8');
  var texts = [];
  var inflated = 0;
  function next() {
    return reader.read().then(function (chunk) {
      if (chunk.done) {
        texts.push(decoder.decode());
        return texts.join('');
      }
      inflated += chunk.value.byteLength;
      if (inflated > MAX_PART_BYTES) {
        reader.cancel().catch(function () {});
        throw partTooLarge();
      }
      texts.push(decoder.decode(chunk.value, { stream: true }));
      return next();
    });
  }
  return next();
}

// Writes the data piece by piece, each once the one before has been taken, then closes.
function feedInPieces(writer, data) {
  var at = 0;
  function next() {
    if (at >= data.length) return writer.close();
    var piece = data.subarray(at, at + INFLATE_PIECE_BYTES);
    at += piece.length;
    return writer.write(piece).then(next);
  }
  // A damaged stream, or one given up past the cap, rejects these too; the reader reports it.
  next().catch(function () {});
}
