// Messages from pages: who may send what, and the page report.
#include "app/app.h"
#include "app/test_support.h"

#include <limits>
#include <map>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::eventually;
using testing::RecordingBridge;
using testing::sentFrom;
using testing::TempDataDir;

// This address and kElsewhere share the loopback host and differ in port, which is enough to make
// them different origins.
const std::string kPortal = "http://127.0.0.1:4567/ords/f?p=112:1:55";
const std::string kHome = "https://formiqa.invalid/";
const std::string kElsewhere = "http://127.0.0.1:9999/page";

class PageMessages : public ::testing::Test {
 protected:
  // The app member is built before this body runs; the setting still counts because onMessage asks
  // for the portal origin at each message.
  PageMessages() { setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112"); }
  ~PageMessages() override { unsetEnvironmentVariable("FORMIQA_PORTAL"); }

  // A page report, sent from the address it names unless another source is given.
  void report(const json& fields, std::string source = "") {
    json message = fields;
    message["t"] = "ready";
    // Without a source the message comes from its own "url" field, or from kPortal when it has
    // none.
    if (source.empty()) source = fields.value("url", kPortal);
    app.onMessage(message.dump(), sentFrom(source));
  }
  // Returns a copy made under the lock, so a test can look at it after the lock is gone.
  PageInfo page() {
    auto host = app.lockState();
    return host->page;
  }

  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, ""};
};

TEST_F(PageMessages, APortalReportIsNumberedAndReplacesThePage) {
  // The reported "seq" of 99 must have no effect: the host counts pages itself, so this one is 1.
  report({{"url", kPortal}, {"portal", true}, {"isLogin", true}, {"session", "55"}, {"title", "Login"}, {"seq", 99}});
  PageInfo first = page();
  EXPECT_EQ(first.Seq, 1);
  EXPECT_TRUE(first.Portal);
  EXPECT_TRUE(first.IsLogin);
  EXPECT_EQ(first.Title, "Login");
  report({{"url", kPortal}, {"portal", true}, {"session", ""}});
  EXPECT_EQ(page().Seq, 2);
  // The second report leaves "isLogin" out; false here shows that the page is replaced whole, not
  // merged with the one before.
  EXPECT_FALSE(page().IsLogin);
  auto host = app.lockState();
  EXPECT_EQ(host->session, "55") << "an empty session keeps the known one";
  EXPECT_EQ(host->view, "portal");
}

// The report claims kPortal while the sender is kElsewhere. The host keeps the sender's address
// and hands pageReport an empty object, so the form, session and title claims are lost.
TEST_F(PageMessages, AnotherSitesReportCountsAsANonPortalPageWhateverItClaims) {
  report({{"url", kPortal}, {"portal", true}, {"hasForm", true}, {"session", "77"}, {"title", "Fake"}}, kElsewhere);
  PageInfo info = page();
  EXPECT_EQ(info.Seq, 1);
  EXPECT_EQ(info.URL, kElsewhere);
  EXPECT_FALSE(info.Portal || info.HasForm);
  EXPECT_EQ(info.Session, "");
  auto host = app.lockState();
  EXPECT_EQ(host->view, "home");
  EXPECT_EQ(host->session, "");
}

TEST_F(PageMessages, AnotherSitesCallsAndStepsAreDropped) {
  // A step that really waits under id 7, so the count at the end shows that the foreign answer did
  // not take it.
  app.lockState()->steps[7] = std::make_shared<ResultSlot<StepResult>>();
  app.onMessage(R"({"t":"call","id":1,"name":"setTool","args":{"tool":"dl"}})", sentFrom(kElsewhere));
  app.onMessage(R"({"t":"step","id":7,"ok":true,"v":1})", sentFrom(kElsewhere));
  // An answer that must not come cannot be awaited; the pause gives a wrongly accepted call time
  // to reply.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(bridge.texts("eval", "resolve").empty()) << "no answer";
  auto host = app.lockState();
  EXPECT_EQ(host->tool, "issue");
  EXPECT_EQ(host->steps.count(7), 1u);
}

// The context's origin decides, not the address the frame showed: a document of another site
// that the main frame's tracked address still names as the portal is no portal page.
TEST_F(PageMessages, TheSendersOriginDecidesNotItsAddress) {
  // The origin is another site's while the address is the portal's, so a check of the address
  // alone would let both messages through.
  PageSender impostor{"http://127.0.0.1:9999", kPortal, "page-2"};
  app.onMessage(R"({"t":"call","id":1,"name":"setTool","args":{"tool":"dl"}})", impostor);
  app.onMessage(json{{"t", "ready"}, {"url", kPortal}, {"portal", true}}.dump(), impostor);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(bridge.texts("eval", "resolve").empty()) << "no answer";
  EXPECT_FALSE(page().Portal);
  auto host = app.lockState();
  EXPECT_EQ(host->tool, "issue");
}

TEST_F(PageMessages, ALargeMessageFromAnotherSiteIsDroppedUnread) {
  // The padding alone is as long as the limit, so the JSON around it pushes the message over.
  std::string padding(kUntrustedMessageLimit, ' ');
  report({{"url", kElsewhere}, {"pad", padding}}, kElsewhere);
  EXPECT_EQ(page().Seq, 0) << "not even counted as a page";
  report({{"url", kElsewhere}}, kElsewhere);
  EXPECT_EQ(page().Seq, 1);
  report({{"url", kPortal}, {"portal", true}, {"pad", padding}});
  EXPECT_EQ(page().Seq, 2) << "the portal's own large messages are read";
  EXPECT_TRUE(page().Portal);
}

TEST_F(PageMessages, TheHomePageMayCallCommands) {
  app.addTool("dup");  // as the duplicate tool's part adds it
  app.onMessage(R"({"t":"call","id":4,"name":"setTool","args":{"tool":"dup"}})", sentFrom(kHome));
  // The answer is looked for repeatedly, since the command need not have finished when onMessage
  // returns.
  ASSERT_TRUE(eventually([&] { return !bridge.texts("eval", "id:4,ok:true").empty(); }));
  auto host = app.lockState();
  EXPECT_EQ(host->tool, "dup");
}

// The parts hear every report with the page as the host tracked it, and whether a job runs; they
// may take the host's lock, which is not held while they hear it.
TEST_F(PageMessages, PageListenersHearEveryReportAndWhetherAJobRuns) {
  std::vector<std::pair<std::string, bool>> heard;
  // Taking the host's lock inside the listener is part of the test: pageReport must have let go of
  // it before calling out.
  app.addPageListener([&](const PageInfo& page, bool idle) {
    auto host = app.lockState();
    heard.emplace_back(page.URL, idle);
  });
  const std::string form = "http://127.0.0.1:4567/ords/f?p=112:419:55";
  report({{"url", form}, {"portal", true}, {"hasForm", true}});
  ASSERT_TRUE(app.begin("issue"));
  report({{"url", form + "::NEW"}, {"portal", true}, {"hasForm", true}});
  app.end();
  // The listener must hear kElsewhere, the tracked address, and not the one this report names.
  report({{"url", "https://elsewhere.example/"}}, kElsewhere);
  auto host = app.lockState();
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, bool>>{{form, true}, {form + "::NEW", false}, {kElsewhere, true}}));
}

TEST_F(PageMessages, ANewPageFailsEveryWaitingStepAndWakesPageWaiters) {
  auto slot = std::make_shared<ResultSlot<StepResult>>();
  std::shared_ptr<OneShotSignal> signal;
  {
    auto host = app.lockState();
    host->steps[3] = slot;
    // Kept before the report, because pageReport releases this signal and then puts a fresh one in
    // its place.
    signal = host->pageCh;
  }
  report({{"url", kPortal}, {"portal", true}});
  // A deadline of now only looks: the wait checks its condition first and gives up at once when it
  // does not hold.
  auto result = slot->waitUntil(Clock::now());
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(result->error().text, "page changed");
  EXPECT_TRUE(signal->waitUntil(Clock::now())) << "the old signal is released";
  auto host = app.lockState();
  EXPECT_TRUE(host->steps.empty());
  EXPECT_NE(host->pageCh, signal);
}

TEST_F(PageMessages, StepAnswersWithIdsBeyond64BitsReachNoStep) {
  std::map<int64_t, std::shared_ptr<ResultSlot<StepResult>>> slots;
  {
    // The slots at both ends of the 64-bit range would catch an id that was clamped or wrapped
    // instead of refused.
    auto host = app.lockState();
    // Step ids start at 1; a message without a usable id reads as 0, which no step has.
    for (int64_t id : {std::numeric_limits<int64_t>::min(), int64_t{3}, std::numeric_limits<int64_t>::max()})
      host->steps[id] = slots[id] = std::make_shared<ResultSlot<StepResult>>();
  }
  // 2^63 is about 9.22e18, so 9.3e18 lies just outside the range and 1.5e300 far outside; idField
  // turns them into 0.
  for (const char* id : {"1.5e300", "-1.5e300", "9.3e18", "-9.3e18"})
    app.onMessage(std::string(R"({"t":"step","ok":true,"v":1,"id":)") + id + "}", sentFrom(kPortal));
  for (auto& [id, slot] : slots) EXPECT_FALSE(slot->waitUntil(Clock::now())) << "step " << id;

  // 3.0 parses as a floating-point number and passes the range check, so it is cast to 3 and finds
  // that slot.
  app.onMessage(R"({"t":"step","ok":true,"v":1,"id":3.0})", sentFrom(kPortal));
  auto answered = slots[3]->waitUntil(Clock::now());
  ASSERT_TRUE(answered) << "a whole id written with a fraction still names its step";
  EXPECT_EQ(answered->value_or(""), "1");
}

TEST_F(PageMessages, MalformedMessagesAreIgnored) {
  // The empty text and "{not json" do not parse, "[1]" and the quoted word are no objects, and
  // "other" has no handler.
  for (const char* text : {"", "[1]", "\"ready\"", "{\"t\":5}", "{\"t\":\"other\"}", "{not json"})
    app.onMessage(text, sentFrom(kPortal));
  EXPECT_EQ(page().Seq, 0);
}

}  // namespace
}  // namespace formiqa
