// The EXP Issue form's address: remembered from page reports while idle, restored at start, and
// opened by openIssuePage.
#include "tools/issue/form_address.h"

#include "tools/issue/issue_test_support.h"

#include <atomic>
#include <fstream>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::eventually;
using testing::RecordingBridge;
using testing::sentFrom;
using testing::TempDataDir;

class FormAddress : public ::testing::Test {
 protected:
  FormAddress() { setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112"); }
  ~FormAddress() override { unsetEnvironmentVariable("FORMIQA_PORTAL"); }

  // A page report, sent from the address it names unless another source is given.
  void report(const json& fields, std::string source = "") {
    json message = fields;
    message["t"] = "ready";
    if (source.empty()) source = fields.value("url", testing::kPracticePortal);
    app.onMessage(message.dump(), sentFrom(source));
  }
  PageInfo page() {
    auto host = app.lockState();
    return host->page;
  }
  std::string formURL() {
    std::lock_guard lock(issue.mu);
    return issue.formURL;
  }
  // Runs a command as a page would and returns the script that answered it.
  std::string callFromPage(const std::string& name, const json& args = json::object()) {
    int id = ++lastId;
    app.handleCall(sentFrom(testing::kPracticePortal), id, name, args);
    std::string marker = "id:" + std::to_string(id) + ",";
    EXPECT_TRUE(eventually([&] { return !bridge.texts("eval", marker).empty(); })) << name;
    auto answers = bridge.texts("eval", marker);
    return answers.empty() ? "" : answers[0];
  }

  // The saved address once it reads back: the save runs on a task of its own, and under Wine a read
  // while it replaces the file may find nothing.
  std::string savedAddress() {
    std::string saved;
    EXPECT_TRUE(eventually([&] {
      std::ifstream(temp.data() / kFormAddressFile) >> saved;
      return !saved.empty();
    }));
    return saved;
  }

  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, ""};
  IssueTool& issue = testing::installIssueTool(app);
  int lastId = 0;
};

TEST_F(FormAddress, TheFormAddressIsRememberedOnlyWhileIdle) {
  const std::string form = "http://127.0.0.1:4567/ords/f?p=112:419:55";
  report({{"url", form}, {"portal", true}, {"hasForm", true}});
  EXPECT_EQ(savedAddress(), "\"" + form + "\"");

  report({{"url", "http://127.0.0.1:4567/ords/f?p=112:1:55"}, {"portal", true}, {"hasForm", true}});  // not :419:
  EXPECT_EQ(formURL(), form);
  {
    auto host = app.lockState();
    host->running = "issue";
  }
  report({{"url", form + "::NEW"}, {"portal", true}, {"hasForm", true}});
  EXPECT_EQ(formURL(), form);
}

// A form reached with an earlier Create's answer in its address: opened again, it would show that
// message before the next Create as if it were new.
TEST_F(FormAddress, OnlyThePageAndSessionPartsAreRememberedOrRestored) {
  const std::string form = "http://127.0.0.1:4567/ords/f?p=112:419:55";
  report({{"url", form + ":CREATE::419:P419_TOS_NO:LC-1&success_msg=EXP%20created"}, {"portal", true},
          {"hasForm", true}});
  EXPECT_EQ(formURL(), form + ":::419");
  EXPECT_EQ(savedAddress(), "\"" + form + ":::419\"");

  std::ofstream(temp.data() / kFormAddressFile) << R"("http://p/ords/f?p=112:419:5&success_msg=EXP%20created")";
  App restarted(bridge, "");
  IssueTool& restored = testing::installIssueTool(restarted);
  std::lock_guard lock(restored.mu);
  EXPECT_EQ(restored.formURL, "http://p/ords/f?p=112:419:5");
}

TEST_F(FormAddress, AnAddressThatCannotBeSavedIsSaidInTheLog) {
  fs::create_directories(temp.data() / kFormAddressFile / "in the way");
  report({{"url", "http://127.0.0.1:4567/ords/f?p=112:419:55"}, {"portal", true}, {"hasForm", true}});
  EXPECT_EQ(formURL(), "http://127.0.0.1:4567/ords/f?p=112:419:55");
  EXPECT_TRUE(eventually([&] {
    auto host = app.lockState();
    return !host->logs.empty() && host->logs.back().Lvl == "warn" &&
           host->logs.back().Msg.ends_with("(the EXP Issue form's address holds only until Formiqa is closed)");
  }));
}

// The remembered address is the host's own record of where the window was, not the page's word.
TEST_F(FormAddress, RememberedAddressesAreTheTrackedAddressNotTheReported) {
  const std::string tracked = "http://127.0.0.1:4567/ords/f?p=112:419:55";
  app.onMessage(json{{"t", "ready"}, {"url", "http://127.0.0.1:4567/evil/f?p=112:419:9"}, {"portal", true},
                     {"hasForm", true}}.dump(),
                sentFrom(tracked));
  EXPECT_EQ(page().URL, tracked);
  EXPECT_EQ(savedAddress(), "\"" + tracked + "\"");
}

TEST_F(FormAddress, PlainHttpAtTheRealPortalsNameIsAnotherSite) {
  unsetEnvironmentVariable("FORMIQA_PORTAL");
  std::atomic<int> loginsHeard = 0;
  app.addMessageHandler("creds", [&](const json&) { ++loginsHeard; });
  const std::string impostor = "http://exp.bb.org.bd/ords/f?p=112:419:55";
  report({{"url", impostor}, {"portal", true}, {"hasForm", true}, {"session", "55"}}, impostor);
  app.onMessage(R"({"t":"creds","user":"clerk","pass":"secret"})", sentFrom(impostor));
  EXPECT_FALSE(page().Portal);
  report({{"url", "https://exp.bb.org.bd/ords/f?p=112:1:55"}, {"portal", true}, {"session", "55"}},
         "https://exp.bb.org.bd/ords/f?p=112:1:55");
  EXPECT_TRUE(page().Portal);
  EXPECT_EQ(formURL(), "");
  EXPECT_EQ(loginsHeard, 0) << "no login captured from the impostor";
}

TEST_F(FormAddress, RestoredAtStart) {
  fs::create_directories(temp.data());
  std::ofstream(temp.data() / kFormAddressFile) << R"("http://p/ords/f?p=112:419:5")";
  App restarted(bridge, "");
  IssueTool& restored = testing::installIssueTool(restarted);
  EXPECT_TRUE(testing::snapshot(restarted)["formUrl"].get<bool>());
  std::lock_guard lock(restored.mu);
  EXPECT_EQ(restored.formURL, "http://p/ords/f?p=112:419:5");
}

TEST_F(FormAddress, OpenIssuePageUsesTheSavedFormOrBuildsItFromTheSession) {
  EXPECT_NE(callFromPage("openIssuePage").find(R"(e:"Log in to the portal first")"), std::string::npos);
  {
    auto host = app.lockState();
    host->session = "777";
    host->page.URL = "http://127.0.0.1:4567/ords/f?p=112:1:777";
  }
  callFromPage("openIssuePage");
  EXPECT_EQ(bridge.texts("navigate").back(), "http://127.0.0.1:4567/ords/f?p=112:419:777:::419::");
  {
    std::lock_guard lock(issue.mu);
    issue.formURL = "http://127.0.0.1:4567/ords/f?p=112:419:1";
  }
  callFromPage("openIssuePage");
  EXPECT_EQ(bridge.texts("navigate").back(), "http://127.0.0.1:4567/ords/f?p=112:419:1");
}

// A saved address is opened only while it names the portal: a file from another portal setting,
// or one changed by hand, never sends the window elsewhere.
TEST_F(FormAddress, ASavedFormAddressOffThePortalIsNotOpened) {
  std::ofstream(temp.data() / kFormAddressFile) << R"("http://exp.bb.org.bd/ords/f?p=112:419:1")";
  App restarted{bridge, ""};
  testing::installIssueTool(restarted);
  restarted.handleCall(sentFrom(testing::kPracticePortal), 9, "openIssuePage", json::object());
  ASSERT_TRUE(eventually([&] { return !bridge.texts("eval", "id:9,").empty(); }));
  EXPECT_NE(bridge.texts("eval", "id:9,")[0].find(R"(e:"Log in to the portal first")"), std::string::npos);
  EXPECT_TRUE(bridge.texts("navigate").empty());
}

}  // namespace
}  // namespace formiqa
