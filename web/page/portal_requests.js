// The portal's own requests (XMLHttpRequest and fetch), counted from document start: how many
// are in flight and when the last one ended. The steps wait on them instead of fixed pauses.

import { REQUEST_EVENT } from './crossing_events.js';
import { sleep } from './form_helpers.js';
import { keepsMeaning } from './field_meaning.js';

export var portalRequests = { started: 0, inFlight: 0, lastEnd: 0 };

// How long the portal must have been quiet before a lookup counts as finished.
var QUIET_MS = 300;
// Longest wait for the requests that filled fields started (a list refreshed on a change).
export var SETTLE_MS = 5000;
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

// The page's own world tells of each request (page_world.js); a body being read counts as a
// request in flight, though not as one started.
export function watchPortalRequests() {
  document.addEventListener(REQUEST_EVENT, function (event) {
    if (event.detail === 'start') requestStarted();
    else if (event.detail === 'end') requestEnded();
    else if (event.detail === 'read') portalRequests.inFlight++;
  });
}

function portalQuiet() {
  return portalRequests.inFlight === 0 && Date.now() - portalRequests.lastEnd >= QUIET_MS;
}

// After an action that may start requests (counted from `startedBefore`): resolves once at least
// one started, none is in flight and the portal has been quiet for QUIET_MS, or at `deadline`.
// When none starts within FIRST_REQUEST_MS the wait lasts until `deadline`.
export async function portalAnswered(startedBefore, deadline) {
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
// ({ field, wanted, held }: the field map's entry, the sheet's value, what the control held once
// set) must still mean the sheet's value (field_meaning.js): `shown(entry)` reads what it shows.
// An entry whose meaning a portal script changed is given its value once more by
// `setAgain(entry)`, which answers what it then holds; the labels of those that still differ come
// back as "<label> (changed by the portal)".
export async function readBackSet(set, deadline, shown, setAgain) {
  var differs = function (entry) { return !keepsMeaning(entry.field.type, shown(entry), entry.wanted, entry.held); };
  await portalSettled(Math.max(deadline, Date.now() + SETTLE_MS));
  var changed = set.filter(differs);
  if (changed.length === 0) return [];
  for (var i = 0; i < changed.length; i++) changed[i].held = await setAgain(changed[i]);
  await portalSettled(Date.now() + SETTLE_MS);
  return changed.filter(differs).map(function (entry) { return entry.field.label + ' (changed by the portal)'; });
}
