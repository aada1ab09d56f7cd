// The step runner through the real browser host: Chromium over its pipe, the page script and the
// practice portal.
#include "app/app.h"
#include "app/browser_window.h"
#include "app/embedded_texts.h"
#include "app/portal_address.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace formiqa {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// The practice portal on a free port, ended with the suite. ctest names its binary in
// FORMIQA_PORTAL_BINARY (at run time, so the object file is the same for every build folder).
class PracticePortal {
 public:
  PracticePortal() {
    const char* binary = std::getenv("FORMIQA_PORTAL_BINARY");
    if (!binary) return;
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {binary, "--port", "0", nullptr};
    ::posix_spawn(&pid_, binary, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[512];
    if (lines && std::fgets(line, sizeof line, lines)) {
      std::cmatch m;
      if (std::regex_search(line, m, std::regex(R"(listening on (\S+))"))) url = m[1];
    }
    if (lines) std::fclose(lines);
  }
  ~PracticePortal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string url;

 private:
  pid_t pid_ = -1;
};

class StepsInBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    portal = new PracticePortal();
    ASSERT_FALSE(portal->url.empty()) << "the practice portal did not start (FORMIQA_PORTAL_BINARY)";
    char folder[] = "/tmp/formiqa-host-test-XXXXXX";
    data = ::mkdtemp(folder);
    ::setenv("FORMIQA_DATA_DIR", data.c_str(), 1);
    ::setenv("FORMIQA_HEADLESS", "1", 1);
    ::setenv("FORMIQA_PORTAL", portal->url.c_str(), 1);
    auto browser = chooseBrowser(installedBrowsers());
    ASSERT_TRUE(browser) << "no browser";
    auto opened = BrowserWindow::open(*browser, data, currentPortalOrigin());
    ASSERT_TRUE(opened) << opened.error();
    window = opened->release();
    app = new App(window->host(), homeHTML);
    ASSERT_TRUE(window->connect(*app));
  }
  static void TearDownTestSuite() {
    if (window) {
      window->requestClose();
      window->waitUntilClosed();
    }
    delete app;
    delete window;
    delete portal;
    std::error_code ignored;
    fs::remove_all(data, ignored);
  }

  // Shows a page and waits for its report.
  static PageInfo show(const std::function<void()>& navigate, const std::function<bool(const PageInfo&)>& test) {
    int64_t before = app->curSeq();
    navigate();
    auto [found, page] = app->waitPage(before, 20s, test);
    EXPECT_TRUE(found) << "last page: " << page.URL;
    return page;
  }
  static PageInfo showPortalPage() {
    return show([] { window->host().navigate(portalStartURL()); }, [](const PageInfo& p) { return p.Portal; });
  }
  static PageInfo showHomePage() {
    return show([] { window->host().setHTML(homeHTML); }, [](const PageInfo& p) { return isHomeURL(p.URL); });
  }
  // Replaces the page's dispatcher with one that never answers (the steps that follow reach the
  // browser after it).
  static void silenceDispatcher() { window->host().eval("window.__FORMIQA={run(){}}"); }

  static inline PracticePortal* portal = nullptr;
  static inline BrowserWindow* window = nullptr;
  static inline App* app = nullptr;
  static inline fs::path data;
};

TEST_F(StepsInBrowser, AStepOnThePortalAnswersWithItsValue) {
  PageInfo page = showPortalPage();
  ASSERT_TRUE(page.IsLogin);
  // The page reports itself once its document is parsed; it may still be loading its styles then.
  StepResult answer;
  json v;
  for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(50ms)) {
    answer = app->runStep("poll", nullptr, 8s);
    ASSERT_TRUE(answer) << answer.error().text;
    v = json::parse(*answer);
    if (v["ready"] == "complete") break;
  }
  EXPECT_NE(v["text"].get<std::string>().find("Sign In"), std::string::npos) << *answer;
  EXPECT_EQ(v["ready"], "complete");

  auto unknown = app->runStep("x", json::object(), 8s);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "unknown step x");
}

TEST_F(StepsInBrowser, OnTheHomePageAStepFailsAtOnce) {
  showHomePage();
  auto started = Clock::now();
  auto answer = app->runStep("poll", nullptr, 8s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text, "not on portal page");
  EXPECT_LT(Clock::now() - started, 2s);
}

// The page script runs in a world of its own: the portal's scripts (the page's own world, where a
// Runtime.evaluate without a context runs) find none of its names, while its steps answer.
TEST_F(StepsInBrowser, ThePortalsOwnScriptsSeeNothingOfFormiqa) {
  showPortalPage();
  auto seen = window->cdp().call(
      "Runtime.evaluate",
      {{"expression", "[typeof app,typeof __appPost,typeof __FORMIQA,typeof __appRecv,typeof onAppState].join()"},
       {"returnByValue", true}},
      window->host().sessionId());
  ASSERT_TRUE(seen) << seen.error();
  EXPECT_EQ((*seen)["result"]["value"], "undefined,undefined,undefined,undefined,undefined");
  auto answer = app->runStep("poll", nullptr, 8s);
  EXPECT_TRUE(answer) << answer.error().text;
}

TEST_F(StepsInBrowser, AStepWhosePageIsReplacedFailsWithPageChanged) {
  showPortalPage();
  silenceDispatcher();
  std::thread navigateSoon([] {
    std::this_thread::sleep_for(300ms);
    window->host().navigate(portalStartURL());
  });
  auto started = Clock::now();
  auto answer = app->runStep("poll", nullptr, 20s);
  navigateSoon.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text, "page changed");
  EXPECT_LT(Clock::now() - started, 10s);
}

TEST_F(StepsInBrowser, AStepWithoutAnswerEndsAtItsLimit) {
  showPortalPage();
  silenceDispatcher();
  auto answer = app->runStep("create", nullptr, 300ms);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text, "Timed out (create)");
}

}  // namespace
}  // namespace formiqa
