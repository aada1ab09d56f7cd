// The command protocol, the argument readers and the generic commands.
#include "app/commands.h"
#include "app/test_support.h"
#include "app/version.h"

#include <atomic>
#include <fstream>

namespace formiqa {
namespace {

using nlohmann::json;
using testing::eventually;
using testing::RecordingBridge;
using testing::TempDataDir;

TEST(Readers, ReadStringsAndNumbersLikeTheirTexts) {
  json args = {{"s", "text"}, {"n", 42.5}, {"lead", "  12abc"}, {"exp", "1e3x"}, {"neg", "-3.5"},
               {"frac", ".5"},  {"word", "abc"}, {"bool", true},    {"dot", "."},  {"hex", "0x10"}};
  EXPECT_EQ(str(args, "s"), "text");
  EXPECT_EQ(str(args, "n"), "");
  EXPECT_EQ(str(args, "missing"), "");
  struct Case {
    const char* key;
    double want;
  } cases[] = {{"n", 42.5}, {"lead", 12},  {"exp", 1000}, {"neg", -3.5}, {"frac", 0.5}, {"word", 0},
               {"bool", 0}, {"dot", 0},   {"hex", 0},     {"missing", 0}, {"s", 0}};
  for (const Case& c : cases) EXPECT_EQ(num(args, c.key), c.want) << c.key;
  EXPECT_EQ(num(json::array(), "n"), 0);
}

// A command of the test's own, in the table only while this lives: later tests never find it.
class ScopedCommand {
 public:
  ScopedCommand(App& app, std::string name, Command command) : app_(app), name_(std::move(name)) {
    app_.addCommand(name_, std::move(command));
  }
  ~ScopedCommand() { app_.removeCommand(name_); }
  ScopedCommand(const ScopedCommand&) = delete;
  ScopedCommand& operator=(const ScopedCommand&) = delete;

 private:
  App& app_;
  std::string name_;
};

class Commands : public ::testing::Test {
 protected:
  // Tools the clerk may choose, as the parts add them at start.
  Commands() {
    app.addTool("dl");
    app.addTool("dup");
  }

  // Runs a command as a page would and returns the script that answered it.
  std::string callFromPage(const std::string& name, const json& args = json::object()) {
    int id = ++lastId;
    app.handleCall(testing::sentFrom(testing::kPracticePortal), id, name, args);
    std::string marker = "id:" + std::to_string(id) + ",";
    EXPECT_TRUE(eventually([&] { return !bridge.texts("eval", marker).empty(); })) << name;
    auto answers = bridge.texts("eval", marker);
    return answers.empty() ? "" : answers[0];
  }

  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, "<html>home</html>"};
  int lastId = 0;
};

TEST_F(Commands, AnswersSuccessAndFailureScripts) {
  EXPECT_EQ(callFromPage("setTool", {{"tool", "dl"}}), "window.__appRecv&&window.__appRecv({t:'resolve',id:1,ok:true,v:true})");
  EXPECT_EQ(callFromPage("nope"), R"(window.__appRecv&&window.__appRecv({t:'resolve',id:2,ok:false,e:"unknown call nope"}))");
}

TEST_F(Commands, BootAnswersTheSnapshot) {
  std::string answer = callFromPage("boot");
  EXPECT_NE(answer.find(std::string(R"("version":")") + kVersion + '"'), std::string::npos) << answer;
}

TEST_F(Commands, StopWithoutAJobWarnsAndDoesNotSetStopping) {
  callFromPage("stop");
  auto host = app.lockState();
  EXPECT_FALSE(host->stop);
  ASSERT_FALSE(host->logs.empty());
  EXPECT_EQ(host->logs.back().Lvl, "warn");
  EXPECT_EQ(host->logs.back().Msg, "Stopping\u2026 will stop after the current step");
}

TEST_F(Commands, StopDuringAJobAsksTheJobToStop) {
  ASSERT_TRUE(app.begin("dl"));
  callFromPage("stop");
  EXPECT_TRUE(app.stopped());
}

TEST_F(Commands, HomeClearsThePageAndShowsTheHomePage) {
  {
    auto host = app.lockState();
    host->view = "portal";
    host->page = PageInfo{5, "http://x", true, true, false, false, "9", "T"};
    host->pageSeq = 5;
  }
  callFromPage("home");
  EXPECT_EQ(bridge.texts("html"), std::vector<std::string>{"<html>home</html>"});
  auto host = app.lockState();
  EXPECT_EQ(host->view, "home");
  EXPECT_EQ(host->page.Seq, 0);
  EXPECT_EQ(host->page.URL, "");
  EXPECT_EQ(host->pageSeq, 5);
}

TEST_F(Commands, OpenToolNavigatesOnlyWhenNotOnThePortal) {
  setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112");
  callFromPage("openTool", {{"tool", "dl"}});
  EXPECT_EQ(bridge.texts("navigate"), std::vector<std::string>{"http://127.0.0.1:4567/ords/f?p=112"});
  {
    auto host = app.lockState();
    EXPECT_EQ(host->tool, "dl");
    EXPECT_EQ(host->view, "portal");
    host->page.Portal = true;
  }
  callFromPage("openTool", {{"tool", "dup"}});
  EXPECT_EQ(bridge.texts("navigate").size(), 1u);
  unsetEnvironmentVariable("FORMIQA_PORTAL");
  callFromPage("openPortal");
  EXPECT_EQ(bridge.texts("navigate").back(), "https://exp.bb.org.bd/ords/f?p=112");
}

TEST_F(Commands, TheAnswerGoesToTheDocumentThatAsked) {
  app.handleCall(testing::sentFrom(testing::kPracticePortal, "context-A"), 5, "setTool", {{"tool", "dl"}});
  ASSERT_TRUE(eventually([&] { return !bridge.texts("eval", "id:5,").empty(); }));
  for (const auto& op : bridge.ops())
    if (op.text.find("id:5,") != std::string::npos) EXPECT_EQ(op.target, "context-A");
}

// Commands beyond the cap are answered at once; once one ends, calls are taken again.
TEST_F(Commands, CallsBeyondTheCapAreAnsweredBusyAtOnce) {
  OneShotSignal release;
  std::atomic<int> holding = 0;
  ScopedCommand hold(app, "hold", [&](App&, const Args&) -> Result<json> {
    ++holding;
    release.waitUntil(Clock::now() + std::chrono::seconds(20));
    return true;
  });
  auto from = testing::sentFrom(testing::kPracticePortal);
  for (int id = 1; id <= kCallsInFlight; ++id) app.handleCall(from, id, "hold", json::object());
  ASSERT_TRUE(eventually([&] { return holding == kCallsInFlight; }, std::chrono::seconds(10)));
  app.handleCall(from, 1000, "setTool", {{"tool", "dl"}});
  auto busy = bridge.texts("eval", "id:1000,");
  ASSERT_EQ(busy.size(), 1u) << "answered at once, on the caller's thread";
  EXPECT_EQ(busy[0], R"(window.__appRecv&&window.__appRecv({t:'resolve',id:1000,ok:false,e:"Formiqa is busy — try again in a moment"}))");
  {
    auto host = app.lockState();
    EXPECT_EQ(host->tool, "issue") << "the refused command did not run";
  }
  release.release();
  ASSERT_TRUE(eventually([&] { return bridge.texts("eval", "ok:true,v:true").size() == size_t(kCallsInFlight); }));
  lastId = 2000;
  EXPECT_NE(callFromPage("setTool", {{"tool", "dl"}}).find("ok:true"), std::string::npos);
}

TEST_F(Commands, AFaultInACommandIsContainedAndAnswered) {
  {
    ScopedCommand explode(app, "explode", [](App&, const Args&) -> Result<json> { throw std::runtime_error("boom"); });
    EXPECT_EQ(callFromPage("explode"), R"(window.__appRecv&&window.__appRecv({t:'resolve',id:1,ok:false,e:"Internal error: boom"}))");
    std::ifstream log(temp.data() / "app.log");
    std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find(" panic in explode: boom\n"), std::string::npos) << text;
    EXPECT_NE(callFromPage("setTool", {{"tool", "dl"}}).find("ok:true"), std::string::npos) << "the host goes on";
  }
  EXPECT_NE(callFromPage("explode").find(R"(e:"unknown call explode")"), std::string::npos) << "gone with its test";
}

TEST_F(Commands, EveryAnswerIsFollowedByAStatePush) {
  callFromPage("setTool", {{"tool", "dl"}});
  ASSERT_TRUE(eventually([&] { return !bridge.texts("eval", "t:'state'").empty(); }));
  EXPECT_NE(bridge.texts("eval", "t:'state'")[0].find(R"("tool":"dl")"), std::string::npos);
}

}  // namespace
}  // namespace formiqa
