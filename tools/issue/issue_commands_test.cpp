// The EXP Issue job commands: loading, reloading a result file, clearing, current row, options, and
// their refusals while a run is going.
#include "tools/issue/issue_commands.h"

#include "app/files.h"
#include "tools/issue/issue_test_support.h"
#include "tools/issue/issue_snapshot.h"
#include "tools/sheet/sheet_job.h"
#include "tools/issue/issue_files.h"
#include "tools/sheet/result_csv.h"

#include <re2/re2.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace formiqa {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Binary mode keeps the CR LF record ends as they are on disk, which the exact comparisons below
// depend on. A file that cannot be opened reads as an empty text.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lets one EXPECT_EQ check a refusal: error() may only be asked of a failed Result, so a success
// becomes a text that matches no expected message.
std::string failure(const Result<json>& outcome) { return outcome ? "(succeeded)" : outcome.error(); }

// Commands go in through app.call as they would in use, and each test then compares up to four
// places that must agree: the job in memory, the saved job file, the result CSV and the log.
class IssueCommands : public ::testing::Test {
 protected:
  json sheet() {
    return json::parse(R"([["Sl","Buyer","Contract"],["1","A","LC-1"],["2","B","LC-2"],["3","C","LC-3"]])");
  }
  Result<json> load(const json& rows, const std::string& src = "book.xlsx") {
    return app.call("loadRows", {{"rows", rows}, {"src", src}});
  }
  // Only sets the host's word for what is running; no run is started, so the job changes only
  // through what the test itself does.
  void setRunning(const std::string& kind) {
    auto host = app.lockState();
    host->running = kind;
  }
  // Returns a copy taken under the lock, so it can be compared without holding issue.mu. No job
  // gives an empty SheetJob, so ask hasJob() where the difference matters. Do not call it while
  // holding issue.mu, since it takes that lock itself.
  SheetJob job() {
    std::lock_guard lock(issue.mu);
    return issue.job.value_or(SheetJob{});
  }
  bool hasJob() {
    std::lock_guard lock(issue.mu);
    return issue.job.has_value();
  }
  std::vector<LogLine> logs() {
    auto host = app.lockState();
    return {host->logs.begin(), host->logs.end()};
  }
  // Reads the file again on each call, so it shows what a restart would find. It is empty when the
  // file cannot be loaded; tests that use saved()-> count on the file being there.
  std::optional<SheetJob> saved() {
    json value;
    if (!loadJSON(kIssueJobFile, value)) return std::nullopt;
    return sheetJobFromJSON(value);
  }
  fs::path csv(const std::string& name = "book_with_EXP_No.csv") { return outDir() / "Results" / name; }

  // The order of these members matters: app holds a reference to bridge, and issue is made from
  // app. Members are destroyed in reverse, so the data folder and the bridge outlive the app.
  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
  IssueTool& issue = testing::installIssueTool(app);
};

TEST_F(IssueCommands, LoadRowsMakesSavesAndLogsTheJob) {
  ASSERT_EQ(load(sheet()), json(true));
  SheetJob loaded = job();
  EXPECT_EQ(loaded.Rows.size(), 3u);
  EXPECT_EQ(loaded.Head, (std::vector<std::string>{"Sl", "Buyer", "Contract"}));
  // loadRows saves before it returns, so the file can be compared at once, without waiting.
  EXPECT_EQ(saved(), loaded);
  EXPECT_FALSE(fs::exists(csv()));  // nothing has happened to any row yet
  ASSERT_FALSE(logs().empty());
  EXPECT_EQ(logs().back().Lvl, "info");
  EXPECT_EQ(logs().back().Msg, "Loaded 3 rows: book.xlsx");

  // Taken only here because job() above locks issue.mu itself, while issueStateLocked expects the
  // caller to hold it.
  std::lock_guard lock(issue.mu);
  json state = issueStateLocked(issue);
  EXPECT_EQ(state["rows"][1]["lc"], "LC-2");
  EXPECT_EQ(state["pdf"], true);
  EXPECT_EQ(state["done"], 0);
}

TEST_F(IssueCommands, LoadRowsUsesTheHeadingRowsInForce) {
  {
    std::lock_guard lock(issue.mu);
    issue.cfg.HeaderRows = 2;
  }
  ASSERT_TRUE(load(sheet()));
  // Two of the sheet's four rows now count as headings, so row "1" is lost to the heading and two
  // data rows stay.
  EXPECT_EQ(job().Rows, (std::vector<std::vector<std::string>>{{"2", "B", "LC-2"}, {"3", "C", "LC-3"}}));
  {
    std::lock_guard lock(issue.mu);
    issue.cfg.HeaderRows = 0;
  }
  ASSERT_TRUE(load(sheet()));
  // With no heading rows the line "Sl, Buyer, Contract" is data like the others: 4 rows and no
  // Head.
  EXPECT_FALSE(job().Head);
  EXPECT_EQ(job().Rows.size(), 4u);
}

TEST_F(IssueCommands, LoadRowsRefusalsKeepTheCurrentJob) {
  ASSERT_TRUE(load(sheet()));
  SheetJob before = job();
  // The only row is the heading, so building the job fails. That happens before issue.job is
  // replaced, which is why the earlier job survives.
  auto none = load(json::parse(R"([["Sl"]])"), "empty.xlsx");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No data rows found");
  EXPECT_EQ(failure(app.call("loadRows", {{"rows", "not a list"}})), "No data rows found");

  setRunning("issue");
  auto busy = load(json::parse(R"([["h"],["x"]])"), "other.xlsx");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "Cannot load a new file while a job is running");
  EXPECT_EQ(job(), before);
  EXPECT_EQ(saved(), before);

  setRunning("dl");  // another tool's run does not prevent loading
  EXPECT_TRUE(load(json::parse(R"([["h"],["x"]])"), "other.xlsx"));
  EXPECT_EQ(job().Src, "other.xlsx");
}

TEST_F(IssueCommands, ReloadingItsOwnResultFileGivesBackTheRows) {
  // The second row is one cell short on purpose. The CSV must pad it to three cells, or its EXP No
  // and Status would slip one column to the left.
  ASSERT_TRUE(load(json::parse(R"([["Sl","Buyer","Contract"],["1","A, Ltd","LC-1"],["2","B"],["3","C","LC-3"]])")));
  {
    std::lock_guard lock(issue.mu);
    issue.job->Res[0] = "0101-000001-2025";
    issue.job->St[0] = RowState::done;
    issue.job->St[1] = RowState::failed;
    issue.job->Msg[1] = "Not created. Check: Contract No (empty)";
  }
  // Called after the block above has released issue.mu, as the commands do.
  saveJob(issue);
  std::string text = contents(csv());
  // The file starts with the three-byte UTF-8 mark; substr(3) below steps over it.
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(text.substr(3),
            "Sl,Buyer,Contract,EXP No,Status\r\n"
            "1,\"A, Ltd\",LC-1,0101-000001-2025,Done\r\n"
            "2,B,,,Failed: Not created. Check: Contract No (empty)\r\n"
            "3,C,LC-3,,\r\n");

  // The page reads the file back as rows of texts (quotes undone, records split on CR LF).
  json rows = json::parse(R"J([["Sl","Buyer","Contract","EXP No","Status"],
      ["1","A, Ltd","LC-1","0101-000001-2025","Done"],
      ["2","B","","","Failed: Not created. Check: Contract No (empty)"],
      ["3","C","LC-3","",""]])J");
  ASSERT_TRUE(load(rows, "book_with_EXP_No.csv"));
  SheetJob reloaded = job();
  EXPECT_EQ(reloaded.Head, (std::vector<std::string>{"Sl", "Buyer", "Contract"}));
  EXPECT_EQ(reloaded.Rows, (std::vector<std::vector<std::string>>{{"1", "A, Ltd", "LC-1"}, {"2", "B", ""}, {"3", "C", "LC-3"}}));
  // The EXP No and Status columns are taken off the rows again and become Res and St, so a reload
  // does not grow the sheet by two columns.
  EXPECT_EQ(reloaded.Res, (RowTexts{{0, "0101-000001-2025"}}));
  // Only Done comes back as a state. The Failed row returns without one, so it is open to be
  // worked again.
  EXPECT_EQ(reloaded.St, (RowStates{{0, RowState::done}}));
  // Row 0 has an EXP No and row 1 has none, so the first row to create is 1.
  EXPECT_EQ(reloaded.Idx, 1);
  // Something is known about a row, so the reloaded source gets its own result file at once.
  EXPECT_TRUE(fs::exists(csv("book_with_EXP_No_with_EXP_No.csv")));
}

TEST_F(IssueCommands, AResultFileThatCannotBeReplacedIsAWarning) {
  ASSERT_TRUE(load(sheet()));
  fs::create_directories(csv() / "inside");  // a rename onto a non-empty folder fails
  {
    std::lock_guard lock(issue.mu);
    // Some state is needed here: a job in which nothing has happened to any row writes no result
    // file, and so could not fail to.
    issue.job->St[0] = RowState::unverified;
  }
  saveJob(issue);
  EXPECT_EQ(logs().back().Lvl, "warn");
  EXPECT_TRUE(logs().back().Msg.starts_with("Could not save " + pathText(csv()) + ": ")) << logs().back().Msg;
  EXPECT_EQ(saved()->St, (RowStates{{0, RowState::unverified}}));  // the job file is saved all the same
}

TEST_F(IssueCommands, ClearDropsTheJobButNotItsResultFile) {
  ASSERT_TRUE(load(sheet()));
  {
    std::lock_guard lock(issue.mu);
    issue.job->St[0] = RowState::done;
  }
  saveJob(issue);
  ASSERT_TRUE(fs::exists(csv()));

  // Any run blocks clearing, not just an EXP Issue run; loadRows is looser and refuses only for
  // "issue".
  setRunning("dup");
  EXPECT_EQ(failure(app.call("issueClear", {})), "A job is running");
  EXPECT_TRUE(hasJob());
  EXPECT_TRUE(fs::exists(temp.data() / kIssueJobFile));

  setRunning("");
  EXPECT_EQ(app.call("issueClear", {}), json(true));
  EXPECT_FALSE(hasJob());
  // Saving when there is no job removes the job file, so a restart does not bring the cleared list
  // back.
  EXPECT_FALSE(fs::exists(temp.data() / kIssueJobFile));
  EXPECT_TRUE(fs::exists(csv()));
  std::lock_guard lock(issue.mu);
  EXPECT_TRUE(issueStateLocked(issue).is_null());
}

// The cases run in order on one job, so a refused index shows as the value left by the case
// before: 3 is not below the 3 rows, and Idx stays 2. A missing or unreadable "i" counts as 0.
// -0.5 truncates to negative zero, which passes the >= 0 check. 1e300 is compared as a double and
// refused before any cast to int64_t, which could not hold it.
TEST_F(IssueCommands, GotoMovesOnlyWithinTheRowsAndAlwaysSaves) {
  ASSERT_TRUE(load(sheet()));
  struct Case {
    json args;
    int64_t idx;
  } cases[] = {
      {{{"i", 2}}, 2},      {{{"i", "1"}}, 1},  {{{"i", 2.9}}, 2},    {{{"i", 3}}, 2},   {{{"i", -1}}, 2},
      {{{"i", "1e0"}}, 1},  {json::object(), 0}, {{{"i", 2}}, 2},     {{{"i", "x"}}, 0}, {{{"i", -0.5}}, 0},
      {{{"i", 1e300}}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app.call("issueGoto", c.args), json(true)) << c.args.dump();
    EXPECT_EQ(job().Idx, c.idx) << c.args.dump();
    EXPECT_EQ(saved()->Idx, c.idx) << c.args.dump();
  }

  // During any run the index stays put, yet the command still answers true.
  setRunning("dl");
  EXPECT_EQ(app.call("issueGoto", {{"i", 1}}), json(true));
  EXPECT_EQ(job().Idx, 0);

  // Saved even when nothing changes: a stale file is brought up to date.
  setRunning("");
  fs::remove(temp.data() / kIssueJobFile);
  EXPECT_EQ(app.call("issueGoto", {{"i", 9}}), json(true));
  EXPECT_EQ(saved()->Idx, 0);
}

// Only the JSON boolean true turns the option on; the text "true", the number 1 and a missing
// "pdf" all turn it off. The true cases in between make the next change to false visible.
TEST_F(IssueCommands, OptSetsThePdfOptionEvenDuringARun) {
  EXPECT_EQ(app.call("issueOpt", {{"pdf", true}}), json(true));  // no job: nothing to set
  EXPECT_FALSE(hasJob());
  ASSERT_TRUE(load(sheet()));
  setRunning("issue");
  struct Case {
    json args;
    bool pdf;
  } cases[] = {{{{"pdf", false}}, false}, {{{"pdf", true}}, true}, {{{"pdf", "true"}}, false},
               {{{"pdf", true}}, true},   {{{"pdf", 1}}, false},   {json::object(), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(app.call("issueOpt", c.args), json(true)) << c.args.dump();
    EXPECT_EQ(job().Opt->at("pdf"), c.pdf) << c.args.dump();
    EXPECT_EQ(saved()->Opt->at("pdf"), c.pdf) << c.args.dump();
  }
}

// The job's row 0 ends as `status`, and the job is saved with its result file.
void settleFirstRow(IssueTool& issue, RowState status) {
  {
    std::lock_guard lock(issue.mu);
    issue.job->St[0] = status;
    if (status == RowState::done) issue.job->Res[0] = "0101-000001-2026";
  }
  // A failed ASSERT in a helper leaves only the helper; the calling test is marked as failed but
  // goes on.
  ASSERT_TRUE(saveJob(issue));
}

// Matches the whole name: base, a space, date and time with hyphens, then an optional number such
// as " (2)", then the suffix. QuoteMeta makes the base count as plain text.
bool dated(const std::string& name, const std::string& base) {
  return RE2::FullMatch(name, RE2::QuoteMeta(base) + R"( \d{4}-\d\d-\d\d \d\d-\d\d-\d\d(?: \(\d+\))?_with_EXP_No\.csv)");
}

TEST_F(IssueCommands, ALaterJobNeverWritesOverAnEarlierJobsResultFile) {
  ASSERT_TRUE(load(sheet()));
  EXPECT_EQ(job().ResultFile, "book_with_EXP_No.csv") << "the first load of a sheet keeps its name";
  settleFirstRow(issue, RowState::done);
  // Kept to compare byte for byte at the end, after three more jobs have written their results.
  std::string first = contents(csv());
  ASSERT_NE(first.find("0101-000001-2026"), std::string::npos);

  ASSERT_TRUE(load(sheet()));  // the same sheet again, or one of the same name from another folder
  std::string second = job().ResultFile;
  EXPECT_TRUE(dated(second, "book")) << second;
  settleFirstRow(issue, RowState::failed);
  EXPECT_NE(contents(csv(second)).find("Failed"), std::string::npos);

  std::vector<std::string> pasted;
  // The first paste ends done and the second failed, so if both shared a file the EXP No looked
  // for below would be gone.
  for (int paste = 0; paste < 2; ++paste) {
    ASSERT_TRUE(app.call("loadRows", {{"rows", sheet()}, {"src", "Pasted data"}, {"pasted", true}}));
    pasted.push_back(job().ResultFile);
    EXPECT_TRUE(dated(pasted.back(), "Pasted data")) << pasted.back();
    settleFirstRow(issue, paste ? RowState::failed : RowState::done);
  }
  EXPECT_NE(pasted[0], pasted[1]);  // two pastes within one second too
  EXPECT_NE(contents(csv(pasted[0])).find("0101-000001-2026"), std::string::npos);
  EXPECT_EQ(contents(csv()), first);
}

TEST_F(IssueCommands, AJobKeepsItsResultFileAfterARestart) {
  ASSERT_TRUE(app.call("loadRows", {{"rows", sheet()}, {"src", "Pasted data"}, {"pasted", true}}));
  std::string name = job().ResultFile;
  ASSERT_TRUE(dated(name, "Pasted data")) << name;

  App restarted(bridge, "");
  IssueTool& again = testing::installIssueTool(restarted);
  {
    std::lock_guard lock(again.mu);
    ASSERT_TRUE(again.job);
    EXPECT_EQ(again.job->ResultFile, name);
  }
  settleFirstRow(again, RowState::done);
  std::string workbook = name.substr(0, name.size() - 4) + ".xlsx";
  // The list must match exactly, so a second CSV under a fresh name would fail the test. Saving
  // writes a workbook beside the CSV, named by swapping the four characters ".csv" for ".xlsx".
  EXPECT_EQ(testing::namesIn(outDir() / "Results"), (std::vector<std::string>{name, workbook}));
}

// A job saved by an earlier version, without a name of its own, goes on with the file it had.
TEST_F(IssueCommands, AJobFileWithoutItsResultFileNameKeepsTheSourcesName) {
  ASSERT_TRUE(saveJSON(kIssueJobFile, json::parse(R"({"src":"Pasted data","head":["Sl"],"rows":[["1"],["2"]],
                                                      "idx":0,"res":{},"st":{},"msg":{},"pdf":{},"opt":{"pdf":true}})")));
  App restarted(bridge, "");
  IssueTool& again = testing::installIssueTool(restarted);
  settleFirstRow(again, RowState::done);
  EXPECT_EQ(testing::namesIn(outDir() / "Results"),
            (std::vector<std::string>{"Pasted data_with_EXP_No.csv", "Pasted data_with_EXP_No.xlsx"}));
  EXPECT_EQ(saved()->ResultFile, "") << "saved as it was read";
}

TEST_F(IssueCommands, ConcurrentSavesLeaveTheNewestJobAndResultFile) {
  ASSERT_TRUE(load(sheet()));
  std::vector<std::thread> savers;
  // Six threads save 15 times each, and t % 3 gives every row two threads that compete for it.
  for (int t = 0; t < 6; ++t)
    savers.emplace_back([this, t] {
      for (int k = 0; k < 15; ++k) {
        {
          std::lock_guard lock(issue.mu);
          issue.job->Idx = (t + k) % 3;
          issue.job->St[t % 3] = RowState::failed;
          // Lengths run from 0 to 264 characters, so a mix of an older and a newer save would not
          // match the job in memory.
          issue.job->Msg[t % 3] = std::string(static_cast<size_t>(50 * t + k), 'x');
        }
        // Saved outside the lock, so another thread may change the job between this change and its
        // save, and saves can overlap.
        saveJob(issue);
      }
    });
  for (auto& saver : savers) saver.join();
  saveJob(issue);  // no change since: the file must now match memory exactly
  EXPECT_EQ(saved(), job());
  for (const std::string& name : testing::namesIn(temp.data()))
    EXPECT_FALSE(name.starts_with(std::string(kIssueJobFile) + ".tmp")) << name;
  SheetJob now = job();
  RowTexts status = statusColumn(now);
  std::string want = "\xEF\xBB\xBF" + csvRecord({"Sl", "Buyer", "Contract", "EXP No", "Status"});
  for (size_t r = 0; r < now.Rows.size(); ++r) {
    auto record = now.Rows[r];
    // No row was given an EXP No, so that column is empty throughout.
    record.push_back("");
    record.push_back(SheetJob::at(status, static_cast<int64_t>(r)));
    want += csvRecord(record);
  }
  EXPECT_EQ(contents(csv()), want);
  // A save that failed to replace the CSV would show only as a warning, so the log is checked too.
  for (const auto& warning : logs()) EXPECT_NE(warning.Lvl, "warn") << warning.Msg;
}

}  // namespace
}  // namespace formiqa
