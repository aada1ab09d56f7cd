// Loading the script in a document, and starting it on a portal page.

function load() {
  if (window.self !== window.top) return;   // frames are left alone
  if (window.__FORMIQA_LOADED__) return;    // once per document
  window.__FORMIQA_LOADED__ = 1;
  isPortal = isPortalPage();
  setUpBridge();
  if (!isPortal) {
    whenParsed(tellNotPortal);
    if (isHomePage()) whenParsed(startHome);
    return;
  }
  // What the host calls; in this world of the page script's own, out of the portal's reach.
  window.__FORMIQA = { run: runStep, notice: showRunNotice };
  watchPortalRequests();
  watchLeaving();
  whenParsed(start);
}

function start() {
  tellReady();
  watchLogin();
  buildPanel();
  window.onAppState(onPanelState);
  window.app('state').then(function (s) {
    window.__appRecv({ t: 'state', s: s });
  }, function () {
    // The next state push draws the panel instead.
  });
}

function whenParsed(fn) {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn);
  else fn();
}

load();

