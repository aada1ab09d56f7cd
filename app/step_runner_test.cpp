// Page steps, page waits, pauses and the job slot.
#include "app/app.h"
#include "app/test_support.h"

#include <future>

namespace formiqa {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::RecordingBridge;
using testing::sentFrom;
using testing::TempDataDir;

const std::string kPortal = "http://127.0.0.1:4567/ords/f?p=112:1:55";

class StepRunner : public ::testing::Test {
 protected:
  // Members are built before this body runs, so TempDataDir has already cleared FORMIQA_PORTAL and
  // the value set here survives; App itself is constructed while the variable is unset.
  StepRunner() { setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112"); }
  ~StepRunner() override { unsetEnvironmentVariable("FORMIQA_PORTAL"); }

  // Starts a step on its own task; the step's call shows up in the bridge.
  std::future<StepResult> startStep(const std::string& name, json args, std::chrono::milliseconds limit) {
    // Counted before the step starts, so the wait below ends on this step's call and not on an
    // earlier one. awaitStep registers the slot before it sends, so an answer posted after
    // startStep returns finds it.
    size_t before = bridge.texts("call").size();
    // The task can outlive this function, so it works on copies of the name, arguments and limit.
    auto result = std::async(std::launch::async, [=, this] { return app.runStep(name, args, limit); });
    EXPECT_TRUE(eventually([&] { return bridge.texts("call").size() > before; }));
    return result;
  }
  // Splices `fields` in as raw JSON members after the id, so it must not be empty or start with a
  // comma: answer(1, "ok":true) posts {"t":"step","id":1,"ok":true}.
  void answer(int64_t id, const std::string& fields) {
    app.onMessage(R"({"t":"step","id":)" + std::to_string(id) + "," + fields + "}", sentFrom(kPortal));
  }

  // The order matters: the environment must point at the fresh folder before App is built, and
  // App, destroyed first, must not outlive the bridge it was given.
  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, ""};
};

TEST_F(StepRunner, CallsTheDispatcherWithIdNameAndArgumentsAsValuesAndReturnsTheRawAnswer) {
  auto step = startStep("poll", {{"a", "x"}}, 2s);
  // awaitStep raises the counter before it uses it, so the first step of a fresh App has id 1.
  EXPECT_EQ(bridge.texts("call")[0], R"([1,"poll",{"a":"x"}])");
  answer(1, R"("ok":true,"v":{"text":"hi","n":[1,2]})");
  auto result = step.get();
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(json::parse(*result), json::parse(R"({"text":"hi","n":[1,2]})"));
}

TEST_F(StepRunner, StepAnswersAndTheirErrors) {
  struct Case {
    const char* answer;
    bool ok;
    const char* text;
  } cases[] = {
      {R"("ok":false,"e":"unknown step x")", false, "unknown step x"},
      {R"("ok":true)", true, ""},  // no value: an empty result
      {R"("ok":true,"v":null)", true, "null"},
  };
  // One App serves all the cases, so the ids run on from 1, one for each step started.
  int64_t id = 0;
  for (const Case& c : cases) {
    auto step = startStep("x", nullptr, 2s);
    answer(++id, c.answer);
    auto result = step.get();
    EXPECT_EQ(result.has_value(), c.ok) << c.answer;
    EXPECT_EQ(result ? *result : result.error().text, c.text) << c.answer;
  }
  EXPECT_EQ(bridge.texts("call")[0], R"([1,"x",null])");
}

// The page's dispatcher codes a document that has moved on and a window without it, and the page's
// fetch the portal's login page: the runs take those codes as the host's kinds, and an error's
// text alone never makes one.
TEST_F(StepRunner, ThePagesCodesForAPageChangeNoPortalPageAndAnEndedSessionAreTheHostsKinds) {
  using Kind = StepFailure::Kind;
  // The same words appear with and without a code to show that the code alone picks the kind; a
  // code fromPage does not know leaves the error as the page's own.
  struct Case {
    const char* error;
    const char* code;
    Kind kind;
  } cases[] = {
      {"page changed", "pageChanged", Kind::pageChanged},
      {"not on portal page", "notOnPortalPage", Kind::notOnPortalPage},
      {"SESSION", "sessionEnded", Kind::sessionEnded},
      {"page changed", nullptr, Kind::page},
      {"unknown step x", nullptr, Kind::page},
      {"SESSION", nullptr, Kind::page},
      {"", "somethingElse", Kind::page},
  };
  int64_t id = 0;
  for (const Case& c : cases) {
    auto step = startStep("x", nullptr, 2s);
    std::string code = c.code ? R"(,"code":)" + json(c.code).dump() : "";
    answer(++id, R"("ok":false,"e":)" + json(c.error).dump() + code);
    auto result = step.get();
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error().kind, c.kind) << c.error;
    // For pageChanged and notOnPortalPage the text is fromPage's fixed wording, not the posted
    // one, so the table's words must equal it.
    EXPECT_EQ(result.error().text, c.error);
  }
}

TEST_F(StepRunner, AStepThatCannotBeSentFailsAtOnce) {
  struct Case {
    bool onPortal;
    bool pageReplaced;
    const char* error;
    StepFailure::Kind kind;
  } cases[] = {
      {false, false, "not on portal page", StepFailure::Kind::notOnPortalPage},
      // the page it was meant for went away before it ran
      {true, true, "page changed", StepFailure::Kind::pageChanged},
  };
  for (const Case& c : cases) {
    bridge.onPortal = c.onPortal;
    bridge.pageReplaced = c.pageReplaced;
    auto started = Clock::now();
    // Called directly and not through startStep, which waits for a recorded call: here the bridge
    // refuses and calls notRun before awaitStep begins to wait.
    auto result = app.runStep("poll", nullptr, 5s);
    EXPECT_EQ(result.error().text, c.error);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_LT(Clock::now() - started, 1s);
  }
}

TEST_F(StepRunner, ANewPageFailsTheWaitingStep) {
  auto step = startStep("create", nullptr, 5s);
  // Nothing answers the step, so only this page report can end it before its limit; a time-out
  // would show as another kind.
  app.onMessage(R"({"t":"ready","url":"http://127.0.0.1:4567/ords/f?p=112:419:55","portal":true})", sentFrom(kPortal));
  auto failure = step.get().error();
  EXPECT_EQ(failure.text, "page changed");
  EXPECT_EQ(failure.kind, StepFailure::Kind::pageChanged);
}

TEST_F(StepRunner, ACrashedPageFailsTheWaitingStepAtOnceAndSaysSo) {
  auto step = startStep("fill", nullptr, 30s);
  auto started = Clock::now();
  app.onPageCrashed();
  EXPECT_EQ(step.get().error().text, "page changed");
  EXPECT_LT(Clock::now() - started, 5s);
  auto host = app.lockState();
  EXPECT_TRUE(host->steps.empty());
  ASSERT_FALSE(host->logs.empty());
  EXPECT_EQ(host->logs.back().Lvl, "error");
  EXPECT_EQ(host->logs.back().Msg, "The page crashed — loading it again");
}

TEST_F(StepRunner, ALateAnswerIsIgnoredAfterTheTimeOut) {
  auto result = startStep("fetchPdf", nullptr, 100ms).get();
  EXPECT_EQ(result.error().text, "Timed out (fetchPdf)");
  EXPECT_EQ(result.error().kind, StepFailure::Kind::timedOut);
  // awaitStep erased the slot when the limit passed, so id 1 no longer has a step to deliver to.
  answer(1, R"("ok":true,"v":1)");
  auto host = app.lockState();
  EXPECT_TRUE(host->steps.empty());
}

TEST_F(StepRunner, StepIdsAreNeverReused) {
  // Reads the id from the first element of the recorded arguments, so the test compares what was
  // sent and not expected numbers.
  auto sentId = [&](size_t call) { return json::parse(bridge.texts("call").at(call))[0].get<int64_t>(); };
  auto first = startStep("a", nullptr, 2s);
  answer(sentId(0), R"("ok":true)");
  ASSERT_TRUE(first.get());
  // The first step is over and forgotten; the next one still gets an id of its own.
  EXPECT_EQ(startStep("b", nullptr, 50ms).get().error().text, "Timed out (b)");
  EXPECT_NE(sentId(1), sentId(0));
}

TEST_F(StepRunner, WaitPageWaitsForANewerPageThatPassesTheTest) {
  auto isForm = [](const PageInfo& page) { return page.HasForm; };
  app.onMessage(R"({"t":"ready","url":"u1","portal":true,"hasForm":true})", sentFrom(kPortal));
  // waitPage tests the current page before it looks at the deadline, so even a zero limit finds a
  // page already there.
  auto [foundAtOnce, page] = app.waitPage(0, 0ms, isForm);
  EXPECT_TRUE(foundAtOnce) << "a page newer than afterSeq that passes returns at once";

  // The page already shown has a form but is number 1, and afterSeq 1 rules it out. The next
  // report is newer but has no form, so the wait goes on to the third.
  auto waiting = std::async(std::launch::async, [&] { return app.waitPage(1, 3s, isForm); });
  std::this_thread::sleep_for(50ms);
  app.onMessage(R"({"t":"ready","url":"u2","portal":true})", sentFrom(kPortal));
  app.onMessage(R"({"t":"ready","url":"u3","portal":true,"hasForm":true})", sentFrom(kPortal));
  auto [found, last] = waiting.get();
  EXPECT_TRUE(found);
  EXPECT_EQ(last.Seq, 3);

  // Page 3 passes the test but is not newer than 3. The first value is waitPage's found flag,
  // false once the limit passes.
  auto [timedOut, seen] = app.waitPage(3, 100ms, isForm);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(seen.Seq, 3) << "the last page seen";
}

TEST_F(StepRunner, SleepRunsInTenthsOfASecondAndEndsOnStop) {
  auto started = Clock::now();
  // The deadline is checked between pauses of 100 ms, so 250 ms takes three of them and ends near
  // 300 ms.
  app.sleep(250);
  auto took = Clock::now() - started;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 450ms);

  ASSERT_TRUE(app.begin("issue"));
  auto sleeper = std::async(std::launch::async, [&] {
    auto from = Clock::now();
    app.sleep(10000);
    return Clock::now() - from;
  });
  std::this_thread::sleep_for(200ms);
  auto stopAsked = Clock::now();
  {
    // The lock is held for this block alone: the sleeper reads the stop flag under the same lock
    // between pauses, and sees it within about one pause.
    auto host = app.lockState();
    host->stop = true;
  }
  sleeper.get();
  EXPECT_LT(Clock::now() - stopAsked, 250ms);
}

TEST_F(StepRunner, OneJobAtATime) {
  ASSERT_TRUE(app.begin("issue"));
  // Refused before begin writes anything, so the first job's kind stays in place.
  auto second = app.begin("dl");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Another job is running");
  {
    auto host = app.lockState();
    EXPECT_EQ(host->running, "issue");
    // Both flags are raised so that the checks after end() show it clears them.
    host->stop = true;
    host->testRun = true;
  }
  app.end();
  auto host = app.lockState();
  EXPECT_EQ(host->running, "");
  EXPECT_FALSE(host->stop || host->testRun);
}

}  // namespace
}  // namespace formiqa
