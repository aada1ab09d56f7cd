// The portal's alert and confirm boxes. Their texts go to the host; in
// automatic mode (session storage formiqa_auto = "1") they do not wait for the clerk.

var browserAlert = null;
var browserConfirm = null;

function interceptDialogs() {
  browserAlert = window.alert;
  browserConfirm = window.confirm;
  window.alert = portalAlert;
  window.confirm = portalConfirm;
}

function autoMode() {
  try {
    return window.sessionStorage.getItem('formiqa_auto') === '1';
  } catch (e) {
    return false;
  }
}

function portalAlert(text) {
  post({ t: 'alert', msg: dialogText(text) });
  if (!autoMode()) browserAlert.call(window, text);
}

function portalConfirm(text) {
  post({ t: 'alert', msg: dialogText(text) });
  if (autoMode()) return true;
  return browserConfirm.call(window, text);
}

// A question of our own to the clerk: the browser's confirm box, never intercepted.
function askUser(text) {
  return browserConfirm.call(window, text);
}

function dialogText(text) {
  return text === undefined ? '' : String(text);
}

