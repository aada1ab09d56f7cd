// The duplicate tool as a part: what it restores at start, the page address it remembers, and its
// place among the tools.
#include "tools/duplicate/dup_tool.h"

#include "app/test_support.h"
#include "tools/duplicate/dup_files.h"

#include <fstream>

namespace formiqa {
namespace {

using nlohmann::json;
using testing::eventually;
using testing::RecordingBridge;
namespace fs = std::filesystem;

// The address ends at the session, 55, so it is already in the shortened form the tool keeps. The
// `:3:` in it is what isDupPage looks for.
const std::string kDupPage = "http://127.0.0.1:4567/ords/f?p=112:3:55";

class DupToolTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so `app` and `dup` exist already when the
  // variable is set. It is in place for the reports and for every App a test starts later.
  DupToolTest() { setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112"); }
  ~DupToolTest() override { unsetEnvironmentVariable("FORMIQA_PORTAL"); }

  // A page report from `url` with the given flags.
  void report(const std::string& url, json flags, const std::string& source = "") {
    // `flags` is a copy, so the members added here don't reach the caller's table of cases.
    flags["t"] = "ready";
    flags["url"] = url;
    // `source` is where the message is sent from, `url` what the page says of itself. They differ
    // only in the test of a page that claims another's address.
    app.onMessage(flags.dump(), testing::sentFrom(source.empty() ? url : source));
  }
  // Takes `dup.mu`, which is not recursive: never call it with that lock held.
  std::string pageURL() {
    std::lock_guard lock(dup.mu);
    return dup.pageURL;
  }

  // The order matters: the data folder must be in place before DupTool's constructor looks there
  // for a saved job and address. The ledger is installed first, as the argument of the tool's own
  // install.
  testing::TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, ""};
  DupTool& dup = app.install<DupTool>(app.install<SubmissionsLedger>());
};

TEST_F(DupToolTest, RemembersTheDuplicatePageOnlyWhileIdle) {
  // The answer page of an earlier Apply Changes: its EXP's items and message are no part of the page.
  report(kDupPage + "::NO::P3_ADSCODE2,P3_EXP_SERIAL2,P3_EXP_YEAR2:2859,000123,2026&success_msg=Saved",
         {{"portal", true}, {"hasDup", true}});
  EXPECT_EQ(pageURL(), kDupPage);
  // The address in memory is compared at once, the saved file is polled for.
  ASSERT_TRUE(eventually([&] { return loadSavedDupURL() == kDupPage; }));
  EXPECT_TRUE(testing::snapshot(app)["dupUrl"].get<bool>());

  const struct {
    const char* name;
    std::string url;
    json flags;
    std::string source;
  } ignored[] = {
      {"a portal page without the form", kDupPage + "::OTHER", {{"portal", true}}, ""},
      {"the form on another page", "http://127.0.0.1:4567/ords/f?p=112:1:55", {{"hasDup", true}}, ""},
      {"another site that says it has the form", kDupPage, {{"hasDup", true}}, "http://127.0.0.1:9999/ords/f?p=112:3:9"},
  };
  for (const auto& c : ignored) {
    report(c.url, c.flags, c.source);
    EXPECT_EQ(pageURL(), kDupPage) << c.name;
  }
  {
    // A name in `running` stands for a job at work. The inner scope gives the host's lock back
    // before report() goes through the app.
    auto host = app.lockState();
    host->running = "issue";
  }
  report(kDupPage + "::NEW", {{"portal", true}, {"hasDup", true}});
  EXPECT_EQ(pageURL(), kDupPage);
}

TEST_F(DupToolTest, RestoresTheRememberedPageAddress) {
  const struct {
    const char* saved;
    std::string restored;
  } cases[] = {
      {R"("http://p/ords/f?p=112:3:5")", "http://p/ords/f?p=112:3:5"},
      {R"("http://p/ords/f?p=112:3:5::NO::P3_ADSCODE2:2859&success_msg=Saved")", "http://p/ords/f?p=112:3:5"},
      {R"(42)", ""},  // not a string: ignored
  };
  // An ofstream creates no folders, so the data folder is made first.
  fs::create_directories(temp.data());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next App reads it. Each case overwrites the one before.
    std::ofstream(temp.data() / kDupURLFile) << c.saved;
    RecordingBridge other;
    App restarted(other, "");
    DupTool& restored = restarted.install<DupTool>(restarted.install<SubmissionsLedger>());
    // Must come before the lock below: the `dupUrl` snapshot member takes `restored.mu` itself.
    EXPECT_EQ(testing::snapshot(restarted)["dupUrl"], !c.restored.empty());
    std::lock_guard lock(restored.mu);
    EXPECT_EQ(restored.pageURL, c.restored);
  }
}

TEST_F(DupToolTest, RestoredAtStartWithRunningRowsWorkedAgain) {
  SheetJob job{.Src = "book.xlsx",
               .Head = std::vector<std::string>{"ADSCODE", "EXP Serial", "EXP Year"},
               .Rows = {{"1", "1", "2024"}, {"1", "2", "2024"}, {"1", "3", "2024"}},
               .Idx = 1,
               .St = {{0, RowState::done}, {1, RowState::running}},
               .Opt = std::map<std::string, bool>{{"pdf", true}}};
  {
    std::lock_guard lock(dup.mu);
    dup.job = job;
  }
  ASSERT_TRUE(saveDup(dup));

  RecordingBridge other;
  App restarted{other, ""};
  DupTool& restored = restarted.install<DupTool>(restarted.install<SubmissionsLedger>());
  SheetJob expected = job;
  // The row saved as running comes back with no state, so a run takes it up again. From Idx 1,
  // rowsToReport then counts two rows, 1 and 2.
  expected.St = {{0, RowState::done}, {1, RowState::none}};
  std::lock_guard lock(restored.mu);
  ASSERT_TRUE(restored.job);
  EXPECT_EQ(*restored.job, expected);
}

TEST_F(DupToolTest, NoJobAtStartFromAFileWithoutRows) {
  saveJSON(kDupJobFile, {{"src", "x.xlsx"}, {"rows", json::array()}});
  RecordingBridge other;
  App restarted{other, ""};
  DupTool& restored = restarted.install<DupTool>(restarted.install<SubmissionsLedger>());
  std::lock_guard lock(restored.mu);
  EXPECT_FALSE(restored.job);
}

TEST_F(DupToolTest, IsAToolTheClerkMayChoose) {
  ASSERT_EQ(app.call("setTool", {{"tool", "dup"}}), json(true));
  auto host = app.lockState();
  EXPECT_EQ(host->tool, "dup");
}

}  // namespace
}  // namespace formiqa
