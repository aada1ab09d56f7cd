// The page script's entry: loading it in a document, and starting it on a portal page. The host
// registers it to run in every new document, before the document's own scripts, in a world of its
// own (as a browser extension's content script): the page shares its DOM, never its globals. The
// build bundles the modules of web/page/ it imports into one script (esbuild, one function scope);
// page_world.js is the entry of the second, small script in the page's own world.

import { isHomePage, isPortalPage } from './portal_host.js';
import { setUpBridge } from './bridge.js';
import { watchPortalRequests } from './portal_requests.js';
import { watchLeaving } from './steps.js';
import { runStep } from './dispatcher.js';
import { watchLogin } from './login_capture.js';
import { tellNotPortal, tellReady } from './report.js';
import { showRunNotice } from './run_progress.js';
import { buildPanel, onPanelState } from './panel.js';
import { startHome } from './home.js';

function load() {
  if (window.self !== window.top) return;   // frames are left alone
  if (window.__FORMIQA_LOADED__) return;    // once per document
  window.__FORMIQA_LOADED__ = 1;
  var isPortal = isPortalPage();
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

