// The browser host against a recording stand-in of the browser: what it sends, into which
// document, and for whom. The real browser's side of the same rules is in tests/host.
#include "app/browser_host.h"
#include "app/browser_launch.h"
#include "app/test_support.h"

#include <unistd.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace formiqa {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::TempDataDir;

const std::string kPortalPage = "http://127.0.0.1:4567/ords/f?p=112:101:0";

// Answers the host's commands at once and records them. Scripts bound to a document that is no
// longer alive are refused, as the browser refuses an unknown uniqueContextId.
class StandInBrowser {
 public:
  StandInBrowser() {
    if (::pipe(toBrowser_) != 0 || ::pipe(fromBrowser_) != 0) std::abort();
    pipe_ = std::make_unique<CdpPipe>(toBrowser_[1], fromBrowser_[0]);
    host_ = std::make_unique<BrowserHost>(cdp_, *pipe_, "http://127.0.0.1:4567");
    loop_ = std::thread([this] { pipe_->run([this](std::string_view message) { cdp_.receive(message); }); });
  }
  ~StandInBrowser() {
    pipe_->quit();
    loop_.join();
    ::close(toBrowser_[0]);
    ::close(fromBrowser_[1]);
  }

  BrowserHost& host() { return *host_; }

  // A new document in the main frame: the page's own script context (id + 1000) and the page
  // script's world (id, uniqueId).
  void showDocument(int64_t id, const std::string& uniqueId, const std::string& url) {
    event("Runtime.executionContextsCleared", json::object());
    {
      std::lock_guard lock(m_);
      alive_ = {uniqueId, "page-" + uniqueId};
    }
    event("Page.frameNavigated", {{"frame", {{"id", "main"}, {"url", url}}}});
    event("Runtime.executionContextCreated",
          {{"context",
            {{"id", id + 1000}, {"uniqueId", "page-" + uniqueId}, {"origin", originOf(url)}, {"name", ""},
             {"auxData", {{"frameId", "main"}, {"isDefault", true}, {"type", "default"}}}}}});
    event("Runtime.executionContextCreated",
          {{"context",
            {{"id", id}, {"uniqueId", uniqueId}, {"origin", originOf(url)}, {"name", "formiqa"},
             {"auxData", {{"frameId", "main"}, {"isDefault", false}, {"type", "isolated"}}}}}});
  }
  void openDialog(const std::string& type, const std::string& message, const std::string& url) {
    event("Page.javascriptDialogOpening", {{"type", type}, {"message", message}, {"url", url}});
  }
  void post(int64_t contextId, const json& message) {
    event("Runtime.bindingCalled", {{"name", "__appPost"}, {"executionContextId", contextId}, {"payload", message.dump()}});
  }
  // Returns once the loop has run everything queued before.
  void sync() {
    OneShotSignal done;
    pipe_->post([&done] { done.release(); });
    done.waitUntil(Clock::now() + 10s);
  }
  // The loop thread waits until `release` is called: operations queued meanwhile stay queued.
  void holdLoop(OneShotSignal& release) {
    pipe_->post([&release] { release.waitUntil(Clock::now() + 10s); });
  }
  std::vector<json> sent(const std::string& method) {
    std::lock_guard lock(m_);
    std::vector<json> found;
    for (const json& m : sent_)
      if (m["method"] == method) found.push_back(m["params"]);
    return found;
  }
  std::string everythingSent() {
    std::lock_guard lock(m_);
    std::string all;
    for (const json& m : sent_) all += m.dump() + "\n";
    return all;
  }

 private:
  void event(const std::string& method, const json& params) {
    cdp_.receive(json{{"method", method}, {"sessionId", "S"}, {"params", params}}.dump());
  }
  void answer(const std::string& text) {
    json m = json::parse(text);
    json result = json::object();
    std::string method = m["method"];
    if (method == "Target.getTargets")
      result = {{"targetInfos", {{{"type", "page"}, {"targetId", "T"}, {"url", kAppWindowPage}}}}};
    if (method == "Target.attachToTarget") result = {{"sessionId", "S"}};
    if (method == "Page.getFrameTree") result = {{"frameTree", {{"frame", {{"id", "main"}, {"url", "about:blank"}}}}}};
    bool refused;
    {
      std::lock_guard lock(m_);
      sent_.push_back(m);
      refused = m["params"].contains("uniqueContextId") && !alive_.contains(m["params"]["uniqueContextId"]);
    }
    json reply = refused ? json{{"id", m["id"]}, {"error", {{"message", "Cannot find context with specified id"}}}}
                         : json{{"id", m["id"]}, {"result", result}};
    cdp_.receive(reply.dump());
  }

  int toBrowser_[2];
  int fromBrowser_[2];
  CdpConnection cdp_{[this](std::string message) { answer(message); }};
  std::unique_ptr<CdpPipe> pipe_;
  std::unique_ptr<BrowserHost> host_;
  std::thread loop_;
  std::mutex m_;
  std::vector<json> sent_;
  std::set<std::string> alive_;
};

class BrowserHostTrust : public ::testing::Test {
 protected:
  BrowserHostTrust() {
    setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112");
    EXPECT_TRUE(browser.host().attach());
    browser.host().setMessageHandler([this](const std::string& text, const PageSender& from) { app.onMessage(text, from); });
    browser.sync();
    browser.showDocument(1, "doc-1", kPortalPage);
  }
  ~BrowserHostTrust() override { unsetEnvironmentVariable("FORMIQA_PORTAL"); }

  TempDataDir temp;
  StandInBrowser browser;
  App app{browser.host(), ""};
};

TEST_F(BrowserHostTrust, ThePasswordReachesTheLoginFormAsACallArgumentOnly) {
  const std::string password = "s3cret-Pa55";
  browser.post(1, {{"t", "ready"}, {"url", kPortalPage}, {"portal", true}, {"isLogin", true}});
  ASSERT_TRUE(eventually([&] { return app.curSeq() == 1; }));

  auto login = std::async(std::launch::async, [&] {
    return app.runStep("portalLogin", {{"user", "clerk"}, {"pass", password}}, std::chrono::seconds(10));
  });
  ASSERT_TRUE(eventually([&] { return !browser.sent("Runtime.callFunctionOn").empty(); }));
  json call = browser.sent("Runtime.callFunctionOn")[0];
  EXPECT_EQ(call["uniqueContextId"], "doc-1") << "bound to the login page's own document";
  EXPECT_EQ(call["arguments"][1]["value"], "portalLogin");
  EXPECT_EQ(call["arguments"][2]["value"], json({{"user", "clerk"}, {"pass", password}}));
  EXPECT_EQ(call["functionDeclaration"].get<std::string>().find(password), std::string::npos);

  browser.post(1, {{"t", "step"}, {"id", call["arguments"][0]["value"]}, {"ok", true}, {"v", true}});
  auto filled = login.get();
  ASSERT_TRUE(filled) << filled.error().text;
  for (const json& script : browser.sent("Runtime.evaluate"))
    EXPECT_EQ(script["expression"].get<std::string>().find(password), std::string::npos) << script["expression"];
}

// The page's own scripts have no binding, and the host hears nothing they would send through one
// (as the page's world of another document, a frame or an extension's world would).
TEST_F(BrowserHostTrust, OnlyThePageScriptsWorldOfTheMainFrameIsHeard) {
  ASSERT_TRUE(browser.host().installPageScript("page script", "page-world helper"));
  json binding = browser.sent("Runtime.addBinding").at(0);
  EXPECT_EQ(binding["executionContextName"], "formiqa");
  auto scripts = browser.sent("Page.addScriptToEvaluateOnNewDocument");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], json({{"source", "page-world helper"}})) << "the helper in the page's own world";
  EXPECT_EQ(scripts[1], json({{"source", "page script"}, {"worldName", "formiqa"}}));

  browser.post(1001, {{"t", "call"}, {"id", 5}, {"name", "setTool"}, {"args", {{"tool", "dl"}}}});
  browser.post(1, {{"t", "call"}, {"id", 6}, {"name", "setTool"}, {"args", {{"tool", "dl"}}}});
  ASSERT_TRUE(eventually([&] { return browser.everythingSent().find("id:6,ok:true") != std::string::npos; }));
  EXPECT_EQ(browser.everythingSent().find("id:5,"), std::string::npos) << "the page's own world is not heard";
  EXPECT_EQ(browser.sent("Runtime.evaluate").at(0)["uniqueContextId"], "doc-1") << "answers go to the page script's world";
}

TEST_F(BrowserHostTrust, BoxesReachTheHandlerAndTheHostAnswersThemWhenAsked) {
  std::mutex m;
  std::vector<PortalDialog> heard;
  browser.host().setDialogHandler([&](const PortalDialog& dialog) {
    std::lock_guard lock(m);
    heard.push_back(dialog);
  });
  browser.sync();
  browser.openDialog("confirm", "Delete this row?", kPortalPage);
  browser.openDialog("alert", "Elsewhere", "http://127.0.0.1:9999/x");
  browser.host().answerDialog(true);
  ASSERT_TRUE(eventually([&] { return !browser.sent("Page.handleJavaScriptDialog").empty(); }));
  EXPECT_EQ(browser.sent("Page.handleJavaScriptDialog")[0], json({{"accept", true}}));
  std::lock_guard lock(m);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].type, "confirm");
  EXPECT_EQ(heard[0].message, "Delete this row?");
  EXPECT_TRUE(heard[0].fromPortal);
  EXPECT_FALSE(heard[1].fromPortal);
}

// Plain http at the real portal's name: no step, no state, no answer reaches it.
TEST_F(BrowserHostTrust, AnImpostorAtTheRealPortalsNameGetsNothing) {
  unsetEnvironmentVariable("FORMIQA_PORTAL");
  browser.showDocument(2, "doc-2", "http://exp.bb.org.bd/ords/f?p=112:101:0");
  std::atomic<int> why = -1;
  browser.host().callOnPortal("function(){}", json::array(), [&](Bridge::NotRun reason) { why = int(reason); });
  EXPECT_EQ(why, int(Bridge::NotRun::notPortal));
  browser.host().evalOnOwnPage("window.__appRecv({t:'state',s:{}})");
  browser.post(2, {{"t", "call"}, {"id", 1}, {"name", "state"}, {"args", json::object()}});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(browser.sent("Runtime.callFunctionOn").empty());
  EXPECT_TRUE(browser.sent("Runtime.evaluate").empty()) << browser.everythingSent();
}

// Scripts are bound to the document that was shown when they were queued: one that has been
// replaced by the time the loop sends them is refused by the browser, never run in the new page.
TEST_F(BrowserHostTrust, AQueuedScriptIsBoundToTheDocumentOfItsTime) {
  OneShotSignal release;
  browser.holdLoop(release);
  std::atomic<int> why = -1;
  browser.host().evalOnOwnPage("window.__appRecv({t:'state',s:{}})");
  browser.host().callOnPortal("function(){}", json::array(), [&](Bridge::NotRun reason) { why = int(reason); });
  browser.showDocument(3, "doc-3", kPortalPage);
  release.release();

  ASSERT_TRUE(eventually([&] { return why != -1; }));
  EXPECT_EQ(why, int(Bridge::NotRun::pageReplaced));
  auto scripts = browser.sent("Runtime.evaluate");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0]["uniqueContextId"], "doc-1");

  browser.host().evalOnOwnPage("later");
  ASSERT_TRUE(eventually([&] { return browser.sent("Runtime.evaluate").size() == 2; }));
  EXPECT_EQ(browser.sent("Runtime.evaluate")[1]["uniqueContextId"], "doc-3") << "new scripts go to the new page";
}

// A call's answer goes back to the document that asked, not to the one shown when it is ready.
TEST_F(BrowserHostTrust, AnAnswerGoesToTheDocumentThatAsked) {
  browser.post(1, {{"t", "call"}, {"id", 7}, {"name", "setTool"}, {"args", {{"tool", "dl"}}}});
  browser.showDocument(4, "doc-4", kPortalPage);
  ASSERT_TRUE(eventually([&] {
    for (const json& script : browser.sent("Runtime.evaluate"))
      if (script["expression"].get<std::string>().find("id:7,ok:true") != std::string::npos)
        return script["uniqueContextId"] == "doc-1";
    return false;
  }));
}

}  // namespace
}  // namespace formiqa
