// The step dispatcher: window.__FORMIQA.run(id, fn, arg) runs one step of the
// library and posts its outcome as a "step" message with the host's id.

import { post } from './bridge.js';
import { steps } from './steps.js';

export function runStep(id, fn, arg) {
  // Run after the host's script has returned; a microtask, so that timer
  // throttling of a hidden window never delays a step.
  Promise.resolve().then(function () {
    return callStep(fn, arg);
  }).then(function (value) {
    post({ t: 'step', id: id, ok: true, v: value });
  }, function (error) {
    var failure = { t: 'step', id: id, ok: false, e: errorMessage(error) };
    if (error && typeof error.code === 'string') failure.code = error.code;
    post(failure);
  });
}

// An error that tells the host what happened by its code as well as its text: "pageChanged",
// "sessionEnded". (The browser's own errors have number codes, which are not passed on.)
export function codedError(text, code) {
  var error = new Error(text);
  error.code = code;
  return error;
}

function callStep(name, arg) {
  // A document still being parsed has not told the host what it is yet, so the host sent this
  // step to the page before it: the window has moved on to a new page since.
  if (document.readyState === 'loading') throw codedError('page changed', 'pageChanged');
  if (!Object.prototype.hasOwnProperty.call(steps, name)) {
    throw new Error('unknown step ' + name);
  }
  return steps[name](arg == null ? {} : arg);
}

export function errorMessage(error) {
  if (error && error.message !== undefined && error.message !== null) return String(error.message);
  return String(error);
}

