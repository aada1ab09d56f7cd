// The portal page's own world: what only it can do for the page script, which runs in a world of
// its own where the page's scripts cannot reach it. This part starts nothing by itself and carries
// values, never commands. What crosses, and nothing else:
//  - the page's own requests: a "formiqa-request" event on the document for each XMLHttpRequest or
//    fetch started ("start") and ended ("end"), and each fetch answer's body being read ("read"),
//    so that the steps wait for the portal to be quiet;
//  - the page's APEX items and its submit: a "formiqa-page-ask" event whose detail is a JSON text
//    {op: "get", item}, {op: "set", item, value} or {op: "submit", request}, answered at once by a
//    "formiqa-page-answer" event whose detail is a JSON text {ok, value} or {ok: false, error}.
// No password crosses (saved logins are typed into the boxes by the page script itself), and there
// is no way to the host from here.

import { isPortalPage } from './portal_host.js';
import { PAGE_ANSWER, PAGE_ASK, REQUEST_EVENT } from './crossing_events.js';

function load() {
  if (window.self !== window.top || !isPortalPage()) return;
  watchRequests();
  document.addEventListener(PAGE_ASK, answerAsk);
}

function tell(what) {
  document.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail: what }));
}

function answerAsk(event) {
  var answer;
  try {
    answer = pageAnswer(JSON.parse(String(event.detail)));
  } catch (e) {
    answer = { ok: false, error: e && e.message ? String(e.message) : String(e) };
  }
  document.dispatchEvent(new CustomEvent(PAGE_ANSWER, { detail: JSON.stringify(answer) }));
}

function pageAnswer(ask) {
  var apex = window.apex;
  if (ask.op === 'submit') {
    if (!apex || typeof apex.submit !== 'function') return { ok: false };
    apex.submit(String(ask.request));
    return { ok: true };
  }
  var item = apex && typeof apex.item === 'function' ? apex.item(String(ask.item)) : null;
  if (!item || !item.node) return { ok: false };
  if (ask.op === 'set') item.setValue(ask.value === null || ask.value === undefined ? '' : String(ask.value));
  else if (ask.op !== 'get') return { ok: false };
  var value = item.getValue();
  return { ok: true, value: value === null || value === undefined ? '' : String(value) };
}

function watchRequests() {
  watchXhr();
  watchFetch();
  watchBodyReads();
}

function watchXhr() {
  var send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function () {
    var ended = function () { tell('end'); };
    tell('start');
    this.addEventListener('loadend', ended);
    try {
      return send.apply(this, arguments);
    } catch (e) {
      this.removeEventListener('loadend', ended);
      ended();
      throw e;
    }
  };
}

// A fetch's promise settles when the headers arrive: its body is read by watchBodyReads.
function watchFetch() {
  var fetchNow = window.fetch;
  if (typeof fetchNow !== 'function') return;
  window.fetch = function () {
    var self = this;
    var args = arguments;
    tell('start');
    return toldWhenSettled(function () { return fetchNow.apply(self, args); });
  };
}

// The portal's script sets the fields only once it has read the body of a fetch answer.
function watchBodyReads() {
  if (typeof Response !== 'function') return;
  ['arrayBuffer', 'blob', 'formData', 'json', 'text'].forEach(function (name) {
    var read = Response.prototype[name];
    if (typeof read !== 'function') return;
    Response.prototype[name] = function () {
      var self = this;
      var args = arguments;
      tell('read');
      return toldWhenSettled(function () { return read.apply(self, args); });
    };
  });
}

// The promise `start` answers; "end" is told once it settles.
function toldWhenSettled(start) {
  var promise;
  try {
    promise = start();
  } catch (e) {
    tell('end');
    throw e;
  }
  return promise.then(function (value) {
    tell('end');
    return value;
  }, function (e) {
    tell('end');
    throw e;
  });
}

load();
