// The step dispatcher: window.__FORMIQA.run(id, fn, arg) runs one step of the
// library and posts its outcome as a "step" message with the host's id.

function runStep(id, fn, arg) {
  // Run after the host's script has returned; a microtask, so that timer
  // throttling of a hidden window never delays a step.
  Promise.resolve().then(function () {
    return callStep(fn, arg);
  }).then(function (value) {
    post({ t: 'step', id: id, ok: true, v: value });
  }, function (error) {
    post({ t: 'step', id: id, ok: false, e: errorMessage(error) });
  });
}

function callStep(name, arg) {
  // A document still being parsed has not told the host what it is yet, so the host sent this
  // step to the page before it: the window has moved on to a new page since.
  if (document.readyState === 'loading') throw new Error('page changed');
  if (!Object.prototype.hasOwnProperty.call(steps, name)) {
    throw new Error('unknown step ' + name);
  }
  return steps[name](arg == null ? {} : arg);
}

function errorMessage(error) {
  if (error && error.message !== undefined && error.message !== null) return String(error.message);
  return String(error);
}

