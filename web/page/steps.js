// The step library: the page steps the host runs by name through __FORMIQA.run.
// Each takes one argument object and answers a JSON value, or a promise of one.

import { MESSAGE_SELECTOR, errorText, messageBoxes, portalText } from './form_helpers.js';
import { create, fill, hasForm } from './issue_steps.js';
import { dupCheck, dupFill, dupResult, dupSave, dupSearch } from './dup_steps.js';
import { formCheck } from './form_check.js';
import { fetchPdf } from './pdf_fetch.js';

export var steps = {
  hasForm: hasForm,
  fill: fill,
  create: create,
  poll: poll,
  fetchPdf: fetchPdf,
  dupSearch: dupSearch,
  dupCheck: dupCheck,
  dupFill: dupFill,
  dupSave: dupSave,
  dupResult: dupResult,
  formCheck: formCheck,
  portalLogin: portalLogin
};

// Set once this document has begun to make way for another (a form submitted, an address
// opened): while that request is in flight, what the document still shows is no answer to it.
export var leaving = false;

export function watchLeaving() {
  window.addEventListener('beforeunload', function () { leaving = true; });
}

// What the page shows after an action: the portal's text, its messages (joined, and as boxes),
// its loading state and whether it is on its way out.
function poll() {
  return {
    text: portalText().slice(0, 60000),
    err: errorText(),
    messages: messageBoxes(MESSAGE_SELECTOR),
    ready: document.readyState,
    leaving: leaving
  };
}

// Types a saved login into the portal's login form. Login itself is left to the clerk: the portal
// locks an account after three wrong passwords.
function portalLogin(arg) {
  var pass = document.querySelector('input[type=password]');
  if (!pass) throw new Error('Login form not found');
  var user = enabledUserBoxBefore(pass);
  if (!user) throw new Error('User name box not found');
  putLoginValue(user, arg.user);
  putLoginValue(pass, arg.pass);
  pass.focus();
  return true;
}

// The nearest enabled text or e-mail input before the password box, in document order.
function enabledUserBoxBefore(pass) {
  var inputs = Array.prototype.slice.call(document.querySelectorAll('input'));
  for (var i = inputs.indexOf(pass) - 1; i >= 0; i--) {
    var type = (inputs[i].getAttribute('type') || 'text').toLowerCase();
    if ((type === 'text' || type === 'email') && !inputs[i].disabled) return inputs[i];
  }
  return null;
}

// Straight into the box, with the events a typing clerk's browser fires: the value never goes
// through a function of the page's own scripts.
function putLoginValue(box, value) {
  box.value = value;
  box.dispatchEvent(new Event('input', { bubbles: true }));
  box.dispatchEvent(new Event('change', { bubbles: true }));
}
