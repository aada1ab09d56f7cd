// The portal's own requests (XMLHttpRequest and fetch), watched from document start: how many
// are in flight and when the last one ended. The steps wait on them instead of fixed pauses.

var portalRequests = { started: 0, inFlight: 0, lastEnd: 0 };

// How long the portal must have been quiet before a lookup counts as finished.
var QUIET_MS = 300;
// Longest wait for the requests that filled fields started (a list refreshed on a change).
var SETTLE_MS = 5000;
// A lookup that has started no request by then is not made of requests: the full wait applies.
var FIRST_REQUEST_MS = 1000;

function requestStarted() {
  portalRequests.started++;
  portalRequests.inFlight++;
}

function requestEnded() {
  portalRequests.inFlight = Math.max(0, portalRequests.inFlight - 1);
  portalRequests.lastEnd = Date.now();
}

function watchPortalRequests() {
  watchXhr();
  watchFetch();
  watchBodyReads();
}

function watchXhr() {
  var send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function () {
    requestStarted();
    this.addEventListener('loadend', requestEnded);
    try {
      return send.apply(this, arguments);
    } catch (e) {
      this.removeEventListener('loadend', requestEnded);
      requestEnded();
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
    requestStarted();
    return inFlightUntilSettled(function () { return fetchNow.apply(self, args); });
  };
}

// The body of a fetch answer comes after its headers, and the portal's script sets the fields only
// once it has read it: a body being read counts as a request in flight, though not as one started.
function watchBodyReads() {
  if (typeof Response !== 'function') return;
  ['arrayBuffer', 'blob', 'formData', 'json', 'text'].forEach(function (name) {
    var read = Response.prototype[name];
    if (typeof read !== 'function') return;
    Response.prototype[name] = function () {
      var self = this;
      var args = arguments;
      portalRequests.inFlight++;
      return inFlightUntilSettled(function () { return read.apply(self, args); });
    };
  });
}

// The promise `start` answers, with the request counted in flight until it settles.
function inFlightUntilSettled(start) {
  var promise;
  try {
    promise = start();
  } catch (e) {
    requestEnded();
    throw e;
  }
  return promise.then(function (value) {
    requestEnded();
    return value;
  }, function (e) {
    requestEnded();
    throw e;
  });
}

function portalQuiet() {
  return portalRequests.inFlight === 0 && Date.now() - portalRequests.lastEnd >= QUIET_MS;
}

// After an action that may start requests (counted from `startedBefore`): resolves once at least
// one started, none is in flight and the portal has been quiet for QUIET_MS, or at `deadline`.
// When none starts within FIRST_REQUEST_MS the wait lasts until `deadline`.
async function portalAnswered(startedBefore, deadline) {
  var noRequestBy = Date.now() + FIRST_REQUEST_MS;
  for (;;) {
    var now = Date.now();
    if (now >= deadline) return;
    var started = portalRequests.started > startedBefore;
    if (started && portalQuiet()) return;
    if (!started && now >= noRequestBy) {
      await sleep(deadline - now);
      return;
    }
    await sleep(50);
  }
}

// Resolves once no request is in flight and the portal has been quiet for QUIET_MS, or at `deadline`.
async function portalSettled(deadline) {
  while (Date.now() < deadline && !portalQuiet()) await sleep(50);
}

// Once the portal has settled (from `deadline`, at least SETTLE_MS), every entry of `set`
// ({ field, held }) must still show the value it was given: `shown(entry)` reads it. An entry a
// portal script changed is given its value once more by `setAgain(entry)`, which answers what it
// then holds; the labels of those that still differ come back as "<label> (changed by the portal)".
async function readBackSet(set, deadline, shown, setAgain) {
  var differs = function (entry) { return shown(entry) !== entry.held; };
  await portalSettled(Math.max(deadline, Date.now() + SETTLE_MS));
  var changed = set.filter(differs);
  if (changed.length === 0) return [];
  for (var i = 0; i < changed.length; i++) changed[i].held = await setAgain(changed[i]);
  await portalSettled(Date.now() + SETTLE_MS);
  return changed.filter(differs).map(function (entry) { return entry.field.label + ' (changed by the portal)'; });
}
