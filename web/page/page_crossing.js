// The page script's side of the crossing to the portal page's own world (page_world.js): asks
// that are answered at once.

import { PAGE_ANSWER, PAGE_ASK } from './crossing_events.js';

// Sends one ask to the page's world and answers its answer object. dispatchEvent runs the page
// world's listener at once, and that listener's answer event reaches `take` before it returns. A
// page without the helper (not the portal's, or not loaded) answers {ok: false}.
function askPage(ask) {
  var answer = '';
  var take = function (event) { answer = typeof event.detail === 'string' ? event.detail : ''; };
  document.addEventListener(PAGE_ANSWER, take);
  try {
    document.dispatchEvent(new CustomEvent(PAGE_ASK, { detail: JSON.stringify(ask) }));
  } finally {
    document.removeEventListener(PAGE_ANSWER, take);
  }
  try {
    var parsed = JSON.parse(answer);
    return parsed && typeof parsed === 'object' ? parsed : { ok: false };
  } catch (e) {
    return { ok: false };
  }
}

// The page's APEX item of that id, as far as the steps use it; null when the page knows none.
export function apexItem(id) {
  if (!askPage({ op: 'get', item: id }).ok) return null;
  return {
    node: true,
    getValue: function () { return askPage({ op: 'get', item: id }).value; },
    setValue: function (value) {
      var answer = askPage({ op: 'set', item: id, value: value === null || value === undefined ? '' : String(value) });
      if (!answer.ok) throw new Error(answer.error || id + ' did not take the value');
    }
  };
}

// The page's own apex.submit with that request; false when the page has none.
export function submitPage(request) {
  return askPage({ op: 'submit', request: request }).ok === true;
}
