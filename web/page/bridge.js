// The bridge to the host. Pages post JSON texts through __appPost; the host
// answers by running window.__appRecv({...}) in the page.

var pend = new Map();   // call id -> {resolve, reject} of the call's promise
var seq = 1;            // the next call id
var stateFns = [];      // handlers of state snapshots, in registration order
var lastState = null;   // the last snapshot received

export function post(o) {
  try {
    if (window.__appPost) window.__appPost(JSON.stringify(o));
  } catch (e) {
    // No host to hear it: the message is lost.
  }
}

export function setUpBridge() {
  window.app = callHost;
  window.__appRecv = receive;
  window.onAppState = onAppState;
}

export function callHost(name, args) {
  var id = seq++;
  return new Promise(function (resolve, reject) {
    pend.set(id, { resolve: resolve, reject: reject });
    post({ t: 'call', id: id, name: name, args: args == null ? {} : args });
  });
}

function receive(m) {
  if (!m) return;
  if (m.t === 'resolve') settleCall(m);
  else if (m.t === 'state') receiveState(m.s);
}

function settleCall(m) {
  var call = pend.get(m.id);
  if (!call) return;   // not ours, or answered already
  pend.delete(m.id);
  if (m.ok) call.resolve(m.v);
  else call.reject(new Error(m.e));
}

function receiveState(s) {
  lastState = s;
  stateFns.forEach(function (f) { giveState(f, s); });
}

export function onAppState(f) {
  stateFns.push(f);
  if (lastState !== null) giveState(f, lastState);
}

function giveState(f, s) {
  try {
    f(s);
  } catch (e) {
    console.error(e);
  }
}

