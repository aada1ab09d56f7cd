// The fetchPdf step: an EXP's PDF from page 482, fetched inside the clerk's session
// and answered as Base64. Page 482 answers with the PDF itself or with a page that
// embeds or redirects to it.

import { codedError } from './dispatcher.js';

var PDF_NOT_FOUND = "PDF not found (wrong number, or not this exporter's EXP)";
var MAX_PDF_REDIRECTIONS = 3;

// A meta refresh, a script setting location(.href), or the src/data of an iframe,
// embed or object. The link may hold "&amp;" (its ";" is not the end of a refresh's
// "0;url=" part).
var PDF_LINK = /(?:http-equiv=["']?refresh["']?[^>]*?url=|location(?:\.href)?\s*=\s*|<(?:iframe|embed|object)[^>]+?(?:src|data)\s*=\s*)["']?((?:&amp;|[^"'>\s;])+)/i;

export async function fetchPdf(arg) {
  var address = new URL(arg.url, location.href).href;
  for (var followed = 0; ; followed++) {
    var response = await fetch(address, { credentials: 'include', cache: 'no-store' });
    if (!response.ok) throw new Error('HTTP ' + response.status);
    var bytes = new Uint8Array(await response.arrayBuffer());
    if (isPdf(bytes)) return toBase64(bytes);

    var text = new TextDecoder('utf-8').decode(bytes);
    if (isLoginPage(text)) throw codedError('SESSION', 'sessionEnded');
    var link = followed < MAX_PDF_REDIRECTIONS ? PDF_LINK.exec(text) : null;
    if (!link) throw new Error(PDF_NOT_FOUND);
    address = new URL(link[1].replace(/&amp;/g, '&'), location.href).href;
  }
}

function isPdf(bytes) {
  return bytes.length >= 4 && bytes[0] === 0x25 && bytes[1] === 0x50 && bytes[2] === 0x44 && bytes[3] === 0x46;
}

// An expired session brings the login page back in place of page 482.
function isLoginPage(text) {
  return (/LOGIN|session.{0,40}(expired|invalid)/i.test(text) && !/P482/i.test(text)) ||
    /type=["']?password/i.test(text);
}

// btoa takes a binary string; it is built in chunks to stay within the argument limit.
function toBase64(bytes) {
  var CHUNK = 32768;
  var parts = [];
  for (var i = 0; i < bytes.length; i += CHUNK) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK)));
  }
  return btoa(parts.join(''));
}
