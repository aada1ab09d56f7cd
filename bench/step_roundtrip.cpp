// formiqa-bench-steps PORTAL_URL [ROUNDS]
// Starts headless Chromium as the program does, signs in to the practice portal at PORTAL_URL
// (user demo, password demo123) and measures, over the one DevTools pipe:
//   - a page step round trip: App::runStep("poll"), page script and __appPost included;
//   - a bare Runtime.evaluate of "1" on the same page session, the floor under every step;
//   - a binding echo: the step path with the page answering at once, without its dispatcher;
//   - writing the state snapshot's text with a full log and a large issue job, as the push and the
//     boot and state commands do it.
// Prints one JSON line on standard output; progress and failures go to standard error.
#include "app/app.h"
#include "app/browser_window.h"
#include "app/cdp_connection.h"
#include "app/embedded_texts.h"
#include "app/portal_address.h"
#include "program/parts.h"
#include "tools/sheet/sheet_job.h"
#include "tools/issue/issue_tool.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace formiqa;
using nlohmann::json;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr const char* kUser = "demo";
constexpr const char* kPassword = "demo123";
constexpr int kWarmUp = 50;
// Synthetic rows of the issue job held while the snapshot is measured.
constexpr int kIssueRows = 10'000;
constexpr int kIssueColumns = 25;

// A finished run over a large spreadsheet: every row with its EXP number, status and PDF.
SheetJob syntheticIssueJob() {
  SheetJob job;
  job.Src = "synthetic.xlsx";
  std::vector<std::string> head;
  for (int c = 0; c < kIssueColumns; ++c) head.push_back("Column " + std::to_string(c + 1));
  job.Head = head;
  for (int r = 0; r < kIssueRows; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < kIssueColumns; ++c) row.push_back("R" + std::to_string(r) + "C" + std::to_string(c));
    job.Rows.push_back(std::move(row));
    job.Res[r] = "0123" + std::to_string(100000 + r) + "2026";
    job.St[r] = r % 10 == 0 ? RowState::failed : RowState::done;
    job.Msg[r] = r % 10 == 0 ? "Contract not found" : "";
    job.Pdf[r] = "INV-" + std::to_string(r) + ".pdf";
  }
  job.Idx = kIssueRows - 1;
  job.fix();
  return job;
}

struct Stats {
  double p50 = 0, p99 = 0, mean = 0, min = 0, max = 0;
};

Stats summarise(std::vector<double> micros) {
  Stats s;
  if (micros.empty()) return s;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    size_t rank = static_cast<size_t>(q * static_cast<double>(micros.size()) + 0.999999);
    return micros[std::clamp<size_t>(rank, 1, micros.size()) - 1];
  };
  s.p50 = at(0.50);
  s.p99 = at(0.99);
  s.min = micros.front();
  s.max = micros.back();
  double sum = 0;
  for (double m : micros) sum += m;
  s.mean = sum / static_cast<double>(micros.size());
  return s;
}

json toJSON(const Stats& s) {
  auto round1 = [](double v) { return std::round(v * 10) / 10; };
  return {{"p50_us", round1(s.p50)}, {"p99_us", round1(s.p99)}, {"mean_us", round1(s.mean)},
          {"min_us", round1(s.min)}, {"max_us", round1(s.max)}};
}

template <class F>
std::vector<double> timeEach(int rounds, F&& once) {
  std::vector<double> micros;
  micros.reserve(rounds);
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    once();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return micros;
}

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "formiqa-bench-steps: " << why << "\n";
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: formiqa-bench-steps PORTAL_URL [ROUNDS]\n";
    return 2;
  }
  const std::string portalURL = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

  std::signal(SIGPIPE, SIG_IGN);
  if (sodium_init() < 0) fail("libsodium did not start");

  // A throw-away data folder, so the clerk's profile, log and saved work are never touched.
  std::string folderTemplate = (fs::temp_directory_path() / "formiqa-bench-XXXXXX").string();
  if (!::mkdtemp(folderTemplate.data())) fail("no temporary folder");
  const fs::path data = folderTemplate;
  ::setenv("FORMIQA_DATA_DIR", data.c_str(), 1);
  ::setenv("FORMIQA_OUT_DIR", (data / "out").c_str(), 1);
  ::setenv("FORMIQA_HEADLESS", "1", 1);
  ::setenv("FORMIQA_PORTAL", portalURL.c_str(), 1);

  auto browser = chooseBrowser(installedBrowsers());
  if (!browser) fail("no browser found (set FORMIQA_BROWSER)");
  auto window = BrowserWindow::open(*browser, data, currentPortalOrigin());
  if (!window) fail("browser did not start: " + window.error());
  BrowserHost& host = (*window)->host();
  CdpConnection& cdp = (*window)->cdp();

  json result;
  // Lives until the browser has gone, so no page message can reach it half-destroyed.
  App app(host, homeHTML);
  Parts parts = installParts(app);
  {
    if (auto installed = (*window)->connect(app); !installed) fail("page script: " + installed.error());

    // Sign in as the clerk would: fill the two boxes and press Sign In (the portal's apex.submit).
    host.navigate(portalStartURL());
    auto [atLogin, loginPage] = app.waitPage(0, milliseconds(20000), [](const PageInfo& p) { return p.Portal; });
    if (!atLogin) fail("no portal page report from " + portalURL);
    if (loginPage.IsLogin) {
      json fill = {{"expression", strf("document.getElementById('P101_USERNAME').value=%q;"
                                       "document.getElementById('P101_PASSWORD').value=%q;"
                                       "apex.submit('LOGIN')",
                                       kUser, kPassword)}};
      if (auto filled = cdp.call("Runtime.evaluate", fill, host.sessionId()); !filled) fail("login: " + filled.error());
      auto [in, home] = app.waitPage(loginPage.Seq, milliseconds(20000),
                                     [](const PageInfo& p) { return p.Portal && !p.IsLogin; });
      if (!in) fail("sign-in did not reach a portal page");
      std::cerr << "signed in: " << home.URL << "\n";
    }
    // Let the page's start-up (panel, state request, the push it causes) settle.
    std::this_thread::sleep_for(milliseconds(500));

    size_t pollBytes = 0;
    std::string stepError;
    auto poll = [&] {
      StepResult answer = app.runStep("poll", nullptr, milliseconds(8000));
      if (!answer) stepError = answer.error().text;
      else pollBytes = answer->size();
    };
    const json one = {{"expression", "1"}, {"returnByValue", true}};
    auto evaluate = [&] {
      if (auto answer = cdp.call("Runtime.evaluate", one, host.sessionId()); !answer) stepError = answer.error();
    };

    // The step path without the page's dispatcher: the page answers through __appPost at once, and
    // the answer comes back through the binding event, App::onMessage and the step's slot.
    auto echo = [&] {
      auto slot = std::make_shared<ResultSlot<StepResult>>();
      int64_t id;
      {
        auto host = app.lockState();
        id = ++host->stepID;
        host->steps[id] = slot;
      }
      host.eval(strf("window.__appPost(JSON.stringify({t:'step',id:%d,ok:true,v:1}))", id));
      if (!slot->waitUntil(Clock::now() + milliseconds(8000))) {
        auto host = app.lockState();
        host->steps.erase(id);
        stepError = "binding echo timed out";
      }
    };

    timeEach(kWarmUp, poll);
    timeEach(kWarmUp, evaluate);
    timeEach(kWarmUp, echo);
    if (!stepError.empty()) fail("warm-up: " + stepError);
    // Interleaved in blocks, so a slow spell of the machine weighs on all alike.
    std::vector<double> pollTimes, evalTimes, echoTimes;
    auto append = [](std::vector<double>& to, const std::vector<double>& from) {
      to.insert(to.end(), from.begin(), from.end());
    };
    for (int done = 0; done < rounds; done += 100) {
      int block = std::min(100, rounds - done);
      append(pollTimes, timeEach(block, poll));
      append(evalTimes, timeEach(block, evaluate));
      append(echoTimes, timeEach(block, echo));
    }
    if (!stepError.empty()) fail("measuring: " + stepError);

    // A full log, as after a long run: kLogsKept lines, of which the snapshot carries the last ones.
    for (size_t i = 0; i < kLogsKept; ++i)
      app.log(i % 7 == 0 ? "warn" : "info", "Row %d: contract %s saved as EXP %s after %d ms", i + 1,
              "LC-2024-" + std::to_string(100000 + i), "EXP-" + std::to_string(7700000 + i), 900 + i % 300);
    std::this_thread::sleep_for(milliseconds(300));  // the push those lines scheduled goes out first
    {
      std::lock_guard lock(parts.issue.mu);
      parts.issue.job = syntheticIssueJob();
    }
    // The push and the `boot` and `state` commands all send the snapshot's text, built member by
    // member; it must be the JSON text of the whole snapshot.
    size_t snapshotBytes = 0;
    auto snapshot = [&] { snapshotBytes = app.snapshotText().size(); };
    {
      std::string text = app.snapshotText();
      if (text != scriptJSON(json::parse(text))) fail("the snapshot text differs from the JSON tree's");
    }
    timeEach(kWarmUp, snapshot);
    std::vector<double> snapTimes = timeEach(rounds, snapshot);
    size_t logsHeld;
    {
      auto host = app.lockState();
      logsHeld = host->logs.size();
    }

    result = {
        {"rounds", rounds},
        {"poll", toJSON(summarise(pollTimes))},
        {"pollBytes", pollBytes},
        {"evaluate", toJSON(summarise(evalTimes))},
        {"echo", toJSON(summarise(echoTimes))},
        {"snapshot", toJSON(summarise(snapTimes))},
        {"snapshotBytes", snapshotBytes},
        {"logLines", logsHeld},
        {"issueRows", kIssueRows},
        {"snapshotNote", "log lines and a finished issue job of synthetic rows"},
    };
  }

  std::cout << result.dump() << std::endl;

  (*window)->requestClose();
  (*window)->waitUntilClosed();
  std::error_code ignored;
  fs::remove_all(data, ignored);
  return 0;
}
