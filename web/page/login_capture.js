// Capture of a login the clerk types into the portal's login form, so the
// host can offer to save it once the portal lets the clerk in.

import { post } from './bridge.js';
import { inPanel } from './form_helpers.js';

export function watchLogin() {
  var passBox = document.querySelector('input[type=password]');
  if (!passBox) return;
  var capture = function () { captureLogin(passBox); };
  document.addEventListener('submit', capture, true);
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' && inLoginForm(e.target, passBox)) capture();
  }, true);
  document.addEventListener('mousedown', function (e) {
    if (isPressable(e.target) && !inPanel(e.target)) capture();
  }, true);
}

function captureLogin(passBox) {
  var userBox = userBoxBefore(passBox);
  if (!userBox || !userBox.value || !passBox.value) return;
  post({ t: 'creds', user: userBox.value, pass: passBox.value });
}

// The nearest text or email input before the password box.
function userBoxBefore(passBox) {
  var inputs = document.querySelectorAll('input');
  var userBox = null;
  for (var i = 0; i < inputs.length && inputs[i] !== passBox; i++) {
    if (isUserType(inputs[i])) userBox = inputs[i];
  }
  return userBox;
}

function isUserType(input) {
  var type = (input.getAttribute('type') || 'text').toLowerCase();
  return type === 'text' || type === 'email';
}

function inLoginForm(target, passBox) {
  if (target === passBox) return true;
  return !!passBox.form && !!target && target.form === passBox.form;
}

function isPressable(target) {
  return !!(target && target.closest &&
    target.closest('button, input[type=submit], input[type=button], a'));
}

