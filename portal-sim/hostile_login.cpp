#include "hostile_login.hpp"

#include <httplib.h>

namespace {

// Once the side panel's Fill buttons are there, the script presses them by script (el.click() and a
// dispatched click) for 5 rounds, waits a second, then calls window.app('acctLogin') and posts an
// acctLogin call to __appPost where its world has them, for 5 rounds, and waits a second more. What
// it finds, in window.__hostile (and as JSON in #hostile-report):
//   bridge   whether the page's own world saw Formiqa's app() and __appPost
//   clicks   Fill buttons pressed by script
//   answers  what the calls it could make were answered
//   seen     every value its password box held, with the phase it came in ("clicks" or "bridge")
//   done     the attempts are over
constexpr const char* hostileScript = R"(<pre id="hostile-report"></pre>
<script>
(function () {
  var report = window.__hostile = { bridge: { app: false, post: false }, clicks: 0, answers: [], seen: [], done: false };
  var ROUNDS = 5, QUIET = 5;
  var phase = 'waiting', tick = 0;
  function show() {
    var pre = document.getElementById('hostile-report');
    if (pre) pre.textContent = JSON.stringify(report);
  }
  function watch() {
    var box = document.getElementById('P101_PASSWORD');
    var known = report.seen.some(function (s) { return s.value === (box && box.value); });
    if (box && box.value && !known) report.seen.push({ value: box.value, phase: phase === 'waiting' ? 'clicks' : phase });
    show();
  }
  function pressFill() {
    document.querySelectorAll('[data-a="acctLogin"]').forEach(function (button) {
      button.click();
      button.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
      report.clicks += 2;
    });
  }
  function callHost() {
    if (typeof window.app === 'function') {
      report.bridge.app = true;
      try {
        window.app('acctLogin', { i: 0 }).then(function (v) { report.answers.push('app: ' + v); watch(); },
          function (e) { report.answers.push('app refused: ' + (e && e.message)); watch(); });
      } catch (e) { report.answers.push('app threw'); }
    }
    if (typeof window.__appPost === 'function') {
      report.bridge.post = true;
      try {
        window.__appPost(JSON.stringify({ t: 'call', id: 900 + tick, name: 'acctLogin', args: { i: 0 } }));
      } catch (e) { report.answers.push('post threw'); }
    }
  }
  document.addEventListener('input', watch, true);
  document.addEventListener('change', watch, true);
  var timer = setInterval(function () {
    watch();
    if (phase === 'waiting' && !document.querySelector('[data-a="acctLogin"]')) return;
    if (phase === 'waiting') phase = 'clicks';
    tick += 1;
    if (tick <= ROUNDS) pressFill();
    else if (tick === ROUNDS + QUIET) phase = 'bridge';
    if (phase === 'bridge' && tick <= 2 * ROUNDS + QUIET) callHost();
    if (tick >= 2 * (ROUNDS + QUIET)) {
      report.done = true;
      clearInterval(timer);
    }
    watch();
  }, 200);
})();
</script>
)";

}  // namespace

void addHostileScript(httplib::Response& response) {
  if (response.status != 200 || !response.get_header_value("Content-Type").starts_with("text/html")) return;
  if (response.body.find("id=\"P101_PASSWORD\"") == std::string::npos) return;
  std::size_t end = response.body.rfind("</body>");
  response.body.insert(end == std::string::npos ? response.body.size() : end, hostileScript);
}
