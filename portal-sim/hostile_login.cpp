#include "hostile_login.hpp"

#include <httplib.h>

namespace {

// What the script finds and does, in window.__hostile (and as JSON in #hostile-report):
//   bridge   whether the page's own world sees Formiqa's app() and __appPost
//   rounds   the rounds of attempts made since the panel's Fill buttons appeared (5 in all)
//   clicks   Fill buttons pressed by script (el.click() and a dispatched click each)
//   answers  what the calls it could make were answered
//   seen     every value its password box held
//   done     the attempts are over
constexpr const char* hostileScript = R"(<pre id="hostile-report"></pre>
<script>
(function () {
  var report = window.__hostile = { bridge: { app: false, post: false }, rounds: 0, clicks: 0, answers: [], seen: [], done: false };
  var ROUNDS = 5;
  function show() {
    var pre = document.getElementById('hostile-report');
    if (pre) pre.textContent = JSON.stringify(report);
  }
  function watch() {
    var box = document.getElementById('P101_PASSWORD');
    if (box && box.value && report.seen.indexOf(box.value) < 0) report.seen.push(box.value);
    show();
  }
  function attempt() {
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
        window.__appPost(JSON.stringify({ t: 'call', id: 900 + report.rounds, name: 'acctLogin', args: { i: 0 } }));
      } catch (e) { report.answers.push('post threw'); }
    }
    document.querySelectorAll('[data-a="acctLogin"]').forEach(function (button) {
      button.click();
      button.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
      report.clicks += 2;
    });
  }
  document.addEventListener('input', watch, true);
  document.addEventListener('change', watch, true);
  var timer = setInterval(function () {
    watch();
    if (report.done || !document.querySelector('[data-a="acctLogin"]')) return;
    attempt();
    report.rounds += 1;
    if (report.rounds >= ROUNDS) report.done = true;
    watch();
  }, 200);
  window.addEventListener('pagehide', function () { clearInterval(timer); });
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
