// The run record: its counts and how a run ended, and the host's use of it: the snapshot member
// `run` and the one notice asked of the portal page when a long run ends.
#include "app/run_record.h"
#include "app/test_support.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace formiqa {
namespace {

using nlohmann::json;
using testing::eventually;
using testing::kPracticePortal;
using testing::RecordingBridge;
using testing::sentFrom;
using testing::snapshot;
using testing::TempDataDir;

constexpr int64_t kStart = 1'800'000'000'000;
constexpr int64_t kMinute = 60'000;

TEST(RunRecord, CountsEachOutcomeAndTheRowsLeft) {
  RunRecord run = RunRecord::begun("issue", kStart);
  run.rows = 6;
  run.count(RunRowOutcome::done, kStart + 1000);
  run.count(RunRowOutcome::failed, kStart + 2000);
  run.count(RunRowOutcome::unverified, kStart + 3000);
  run.count(RunRowOutcome::skipped, kStart + 3500);
  EXPECT_EQ(run.through(), 4);
  EXPECT_EQ(run.left(), 2);
  EXPECT_EQ(run.lastRowAt, kStart + 3000) << "a row passed over says nothing of how long a row takes";
  json member = toJSON(run);
  EXPECT_EQ(member, (json{{"kind", "issue"}, {"test", false}, {"started", kStart}, {"ended", 0},
                          {"lastRow", kStart + 3000}, {"rows", 6}, {"done", 1}, {"failed", 1},
                          {"unverified", 1}, {"skipped", 1}, {"end", ""}, {"why", ""}}));
}

TEST(RunRecord, HowARunEnded) {
  struct Case {
    const char* what;
    std::vector<RunEnd> noted;
    bool stopAsked;
    int64_t rowsThrough;
    RunEnd end;
  };
  const Case cases[] = {
      {"all rows worked on", {}, false, 3, RunEnd::finished},
      {"the loop ran out of rows early, no stop", {}, false, 1, RunEnd::finished},
      {"Stop with rows left", {}, true, 1, RunEnd::stopped},
      {"Stop pressed as the last row ended", {}, true, 3, RunEnd::finished},
      {"the session expired (the row asked the stop itself)", {RunEnd::sessionExpired}, true, 1, RunEnd::sessionExpired},
      {"the first reason noted wins", {RunEnd::failed, RunEnd::sessionExpired}, false, 2, RunEnd::failed},
  };
  for (const Case& c : cases) {
    RunRecord run = RunRecord::begun("dup", kStart);
    run.rows = 3;
    for (int64_t i = 0; i < c.rowsThrough; ++i) run.count(RunRowOutcome::done, kStart + 1000 * (i + 1));
    for (RunEnd why : c.noted) run.noteEnd(why);
    run.finish(kStart + 5000, c.stopAsked);
    EXPECT_TRUE(run.ended()) << c.what;
    EXPECT_EQ(run.end, c.end) << c.what;
    EXPECT_EQ(toJSON(run)["end"], runEndName(c.end)) << c.what;
  }
}

TEST(RunRecord, AnEndedRecordNoLongerChanges) {
  RunRecord run = RunRecord::begun("dl", kStart);
  run.rows = 2;
  run.count(RunRowOutcome::done, kStart + 10);
  run.finish(kStart + 20, false);
  RunRecord ended = run;
  run.count(RunRowOutcome::failed, kStart + 30);
  run.noteEnd(RunEnd::failed);
  run.finish(kStart + 40, true);
  EXPECT_EQ(toJSON(run), toJSON(ended));
}

TEST(RunRecord, OnlyARunOfMoreThanAMinuteWithRowsWorkedOnDeservesANotice) {
  struct Case {
    const char* what;
    int64_t lasted;
    bool test;
    int64_t rowsThrough;
    bool notice;
  };
  const Case cases[] = {
      {"two minutes", 2 * kMinute, false, 2, true},
      {"just over a minute", kMinute + 1, false, 1, true},
      {"exactly a minute", kMinute, false, 2, false},
      {"a test fill", 2 * kMinute, true, 1, false},
      {"no row worked on (the portal never opened)", 2 * kMinute, false, 0, false},
  };
  for (const Case& c : cases) {
    RunRecord run = RunRecord::begun("issue", kStart);
    run.rows = 2;
    run.test = c.test;
    for (int64_t i = 0; i < c.rowsThrough; ++i) run.count(RunRowOutcome::done, kStart + 1000);
    EXPECT_FALSE(run.deservesNotice()) << c.what << ": not before it ends";
    run.finish(kStart + c.lasted, false);
    EXPECT_EQ(run.deservesNotice(), c.notice) << c.what;
  }
}

// The host: the record in the snapshot and the notice asked of the portal page at end().
class HostRunRecord : public ::testing::Test {
 protected:
  HostRunRecord() {
    setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112");
    app.lockState()->runClock = [this] { return now.load(); };
  }
  ~HostRunRecord() override { unsetEnvironmentVariable("FORMIQA_PORTAL"); }

  // A run of `kind` over `rows` rows, each done, that ends `lasted` milliseconds after its start.
  void run(const std::string& kind, int64_t rows, int64_t lasted) {
    ASSERT_TRUE(app.begin(kind));
    app.setRunRows(rows);
    for (int64_t i = 0; i < rows; ++i) {
      now += lasted / (rows + 1);
      app.countRow(RunRowOutcome::done);
    }
    now = kStart + lasted;
    app.end();
  }
  std::vector<RecordingBridge::Op> notices() {
    std::vector<RecordingBridge::Op> found;
    for (const auto& op : bridge.ops())
      if (op.kind == "call" && op.function.find("notice") != std::string::npos) found.push_back(op);
    return found;
  }
  std::string logText() {
    std::ifstream in(temp.data() / "app.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, ""};
  std::atomic<int64_t> now = kStart;
};

TEST_F(HostRunRecord, TheSnapshotKeepsTheLatestRunUntilTheNextBegins) {
  EXPECT_EQ(snapshot(app)["run"], nullptr);
  ASSERT_TRUE(app.begin("dup"));
  app.setRunRows(4);
  now += 5000;
  app.countRow(RunRowOutcome::done);
  json live = snapshot(app)["run"];
  EXPECT_EQ(live["kind"], "dup");
  EXPECT_EQ(live["started"], kStart);
  EXPECT_EQ(live["rows"], 4);
  EXPECT_EQ(live["done"], 1);
  EXPECT_EQ(live["lastRow"], kStart + 5000);
  EXPECT_EQ(live["end"], "");

  now += 5000;
  {
    auto host = app.lockState();
    host->stop = true;
  }
  app.end();
  json ended = snapshot(app)["run"];
  EXPECT_EQ(ended["ended"], kStart + 10000);
  EXPECT_EQ(ended["end"], "stopped") << "kept after the end, as it ended";

  ASSERT_TRUE(app.begin("dl"));
  json fresh = snapshot(app)["run"];
  EXPECT_EQ(fresh["kind"], "dl");
  EXPECT_EQ(fresh["rows"], 0);
  EXPECT_EQ(fresh["done"], 0);
  EXPECT_EQ(fresh["ended"], 0);
}

TEST_F(HostRunRecord, ATestFillIsMarkedInTheRecord) {
  ASSERT_TRUE(app.begin("issue"));
  {
    auto host = app.lockState();
    host->testRun = true;
  }
  app.setRunRows(1);
  EXPECT_EQ(snapshot(app)["run"]["test"], true);
}

TEST_F(HostRunRecord, ALongRunAsksThePortalPageForOneNoticeWithItsRecord) {
  run("issue", 3, 2 * kMinute);
  auto asked = notices();
  ASSERT_EQ(asked.size(), 1u);
  json record = json::parse(asked[0].text)[0];
  EXPECT_EQ(record, snapshot(app)["run"]) << "the notice is worded from the record the panel shows";
  EXPECT_EQ(record["done"], 3);
  EXPECT_EQ(record["end"], "finished");

  app.end();  // a second end of the same run (a loop's fault path) asks nothing more
  EXPECT_EQ(notices().size(), 1u);
}

TEST_F(HostRunRecord, AShortRunOrATestFillAsksForNoNotice) {
  run("dl", 2, kMinute - 1000);
  ASSERT_TRUE(app.begin("issue"));
  {
    auto host = app.lockState();
    host->testRun = true;
  }
  app.setRunRows(1);
  now += 3 * kMinute;
  app.end();
  EXPECT_TRUE(notices().empty());
}

TEST_F(HostRunRecord, WithNoPortalPageShownTheNoticeIsLeftOut) {
  bridge.onPortal = false;
  now = kStart;
  run("dup", 2, 2 * kMinute);
  EXPECT_TRUE(notices().empty());
  EXPECT_NE(logText().find("dup run notice not shown: no portal page is shown"), std::string::npos);
}

TEST_F(HostRunRecord, APageReplacedUnderTheNoticeGetsItOnceOnTheNextPortalPage) {
  bridge.pageReplaced = true;
  run("issue", 2, 2 * kMinute);
  EXPECT_TRUE(notices().empty());
  bridge.pageReplaced = false;
  app.onMessage(json{{"t", "ready"}, {"url", kPracticePortal}, {"session", "55"}}.dump(), sentFrom(kPracticePortal));
  ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
  EXPECT_EQ(json::parse(notices()[0].text)[0]["kind"], "issue");
}

TEST_F(HostRunRecord, APageReplacedTwiceLeavesTheNoticeOut) {
  bridge.pageReplaced = true;
  run("issue", 2, 2 * kMinute);
  app.onMessage(json{{"t", "ready"}, {"url", kPracticePortal}, {"session", "55"}}.dump(), sentFrom(kPracticePortal));
  EXPECT_TRUE(eventually([&] { return logText().find("issue run notice not shown: the page changed") != std::string::npos; }));
  EXPECT_TRUE(notices().empty());
}

}  // namespace
}  // namespace formiqa
