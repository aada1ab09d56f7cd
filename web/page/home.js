// Formiqa's home page (web/home/index.html, served by the host at its own address): the tools,
// the saved logins and the add-login dialog. It runs in the page script's world like the side
// panel, so the bridge is there from the start.

import { callHost, onAppState } from './bridge.js';

export function startHome() {
  var NO_LOGINS = 'No saved logins yet. Sign in on the portal once and Formiqa will offer to save it. ' +
    'Saved logins are only filled in — you always click Login yourself.';
  var toastTimer = 0;

  function byId(id) { return document.getElementById(id); }

  function escapeHTML(value) {
    if (value === undefined || value === null) return '';
    return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  function messageOf(error) {
    return error && error.message ? error.message : String(error);
  }

  function call(name, args) {
    return callHost(name, args || {});
  }

  function showToast(text, isError) {
    var box = byId('toast');
    box.textContent = text;
    box.classList.toggle('error', !!isError);
    box.classList.add('on');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { box.classList.remove('on'); }, isError ? 5000 : 3000);
  }

  function showError(error) { showToast(messageOf(error), true); }

  function loginLine(acct) {
    return '<div class="acct"><div class="acct-who"><b>' + escapeHTML(acct.label) + '</b><small>' +
      escapeHTML(acct.user) + '</small></div><button class="x" type="button" title="Remove" data-del="' +
      escapeHTML(acct.i) + '">×</button></div>';
  }

  var drawnLogins = null;   // the list's markup as last drawn

  // A push that leaves the logins as they were keeps their buttons: one under the clerk's pointer
  // is not replaced in the middle of a click.
  function render(snapshot) {
    if (!snapshot) return;
    byId('ver').innerHTML = escapeHTML(snapshot.version);
    var accts = Array.isArray(snapshot.accts) ? snapshot.accts : [];
    var logins = accts.length
      ? accts.map(loginLine).join('')
      : '<div class="acct-none">' + escapeHTML(NO_LOGINS) + '</div>';
    if (logins === drawnLogins) return;
    drawnLogins = logins;
    byId('accts').innerHTML = logins;
  }

  function openDialog(id) { byId(id).classList.add('on'); }
  function closeDialog(dialog) { dialog.classList.remove('on'); }
  function closeAllDialogs() {
    Array.prototype.forEach.call(document.querySelectorAll('.overlay.on'), closeDialog);
  }

  function openAddLogin() {
    byId('aErr').textContent = '';
    openDialog('mAcct');
    byId('aUser').focus();
  }

  function saveLogin() {
    var fields = [byId('aLabel'), byId('aUser'), byId('aPass')];
    call('acctAdd', { label: fields[0].value, user: fields[1].value, pass: fields[2].value }).then(function () {
      fields.forEach(function (field) { field.value = ''; });
      closeDialog(byId('mAcct'));
      showToast('Portal login saved');
    }, function (error) {
      byId('aErr').textContent = messageOf(error);
    });
  }

  function removeLogin(button) {
    if (!window.confirm('Remove this saved portal login?')) return;
    call('acctDel', { i: Number(button.getAttribute('data-del')) }).catch(showError);
  }

  function wire() {
    Array.prototype.forEach.call(document.querySelectorAll('[data-t]'), function (card) {
      card.addEventListener('click', function () {
        call('openTool', { tool: card.getAttribute('data-t') }).catch(showError);
      });
    });
    byId('accts').addEventListener('click', function (event) {
      var button = event.target.closest('[data-del]');
      if (button) removeLogin(button);
    });
    byId('bAddAcct').addEventListener('click', openAddLogin);
    byId('aSave').addEventListener('click', saveLogin);
    byId('bFiles').addEventListener('click', function () {
      call('openFolder', { which: '' }).catch(function () {});
    });
    Array.prototype.forEach.call(document.querySelectorAll('.overlay'), function (overlay) {
      overlay.addEventListener('mousedown', function (event) {
        if (event.target === overlay) closeDialog(overlay);
      });
      overlay.addEventListener('click', function (event) {
        if (event.target.closest('[data-close]')) closeDialog(overlay);
      });
    });
    document.addEventListener('keydown', function (event) {
      if (event.key === 'Escape') closeAllDialogs();
    });
  }

  function boot() {
    onAppState(render);
    call('boot').then(render, showError);
  }

  wire();
  boot();
}
