// The step library: the page steps the host runs by name through __FORMIQA.run.
// Each takes one argument object and answers a JSON value, or a promise of one.

var steps = {
  poll: poll
};

// What the page shows after an action: its text, the portal's messages and its loading state.
function poll() {
  return {
    text: bodyText().slice(0, 60000),
    err: errorText(),
    ready: document.readyState
  };
}

