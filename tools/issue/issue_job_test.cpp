// The issue job: building from the page's rows, its result file and its restore.
#include "tools/issue/issue_rows.h"
#include "tools/issue/issue_files.h"

#include "app/files.h"
#include "app/log_file.h"
#include "tools/issue/issue_test_support.h"
#include "tools/issue/issue_snapshot.h"
#include "tools/sheet/sheet_job.h"

#include <fstream>

namespace formiqa {
namespace {

using nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// Each case gives the sheet, its heading count and the headings and rows expected from it. Counts
// of -1 and 3 for a sheet of two rows both mean no headings, so both rows stay data.
TEST(BuildIssueJob, HeadingRowsCellsAndCurrentRow) {
  struct Case {
    const char* name;
    json rows;
    int64_t headerRows;
    std::optional<std::vector<std::string>> head;
    Rows data;
  } cases[] = {
      {"one heading", json::parse(R"([["Sl","LC"],["1","A"],["2","B"]])"), 1,
       std::vector<std::string>{"Sl", "LC"}, {{"1", "A"}, {"2", "B"}}},
      {"no headings", json::parse(R"([["Sl","LC"],["1","A"]])"), 0, std::nullopt, {{"Sl", "LC"}, {"1", "A"}}},
      {"two heading rows drop the second", json::parse(R"([["Sl"],["sub"],["1"],["2"]])"), 2,
       std::vector<std::string>{"Sl"}, {{"1"}, {"2"}}},
      {"negative counts as 0", json::parse(R"([["a"],["b"]])"), -1, std::nullopt, {{"a"}, {"b"}}},
      {"more than the rows counts as 0", json::parse(R"([["a"],["b"]])"), 3, std::nullopt, {{"a"}, {"b"}}},
      {"cells trimmed and turned into texts", json::parse(R"([["h"],[" x ",null,1500000,2.5,true,"\u00a0y\t"]])"), 1,
       std::vector<std::string>{"h"}, {{"x", "", "1.5e+06", "2.5", "true", "y"}}},
      {"a row that is not a list is empty", json::parse(R"([["h"],"oops",["1"]])"), 1,
       std::vector<std::string>{"h"}, {{}, {"1"}}},
  };
  for (const auto& c : cases) {
    auto job = buildIssueJob(c.rows, "book.xlsx", c.headerRows);
    // Stops the test before job is dereferenced, as a failed build holds an error and no job.
    ASSERT_TRUE(job) << c.name;
    EXPECT_EQ(job->Src, "book.xlsx");
    EXPECT_EQ(job->Head, c.head) << c.name;
    EXPECT_EQ(job->Rows, c.data) << c.name;
    // None of these sheets has an "EXP No" heading, so no row counts as created and the current
    // row is the first.
    EXPECT_EQ(job->Idx, 0) << c.name;
    EXPECT_TRUE(job->Res.empty() && job->St.empty()) << c.name;
    EXPECT_EQ(job->Opt, (std::map<std::string, bool>{{"pdf", true}})) << c.name;
  }
}

TEST(BuildIssueJob, NoDataRows) {
  // One heading row leaves 1 - 1 = 0 data rows; the empty list, the plain text and null have no
  // rows at all.
  for (const json& rows : {json::parse(R"([["only a heading"]])"), json::array(), json("rows"), json(nullptr)}) {
    auto job = buildIssueJob(rows, "x.csv", 1);
    ASSERT_FALSE(job) << rows.dump();
    EXPECT_EQ(job.error(), "No data rows found");
  }
  // The same sheet with a heading count of 0 has one data row, so the build succeeds.
  EXPECT_TRUE(buildIssueJob(json::parse(R"([["only a heading"]])"), "x.csv", 0));
}

// The heading is found in any letter case and with blanks around it, the first match wins, and
// that column and those after it leave the job. "EXP Number" is not a match and stays data.
TEST(BuildIssueJob, ReadsBackTheExpNoColumnOfAResultFile) {
  struct Case {
    const char* name;
    const char* rows;
    std::vector<std::string> head;
    Rows data;
    RowTexts res;
    int64_t idx;
  } cases[] = {
      {"result file", R"([["Sl","LC","EXP No","Status"],["1","A","0101-1-2025","Done"],["2","B","",""],["3","C","0101-3-2025","Done"]])",
       {"Sl", "LC"}, {{"1", "A"}, {"2", "B"}, {"3", "C"}}, {{0, "0101-1-2025"}, {2, "0101-3-2025"}}, 1},
      {"letter case and blanks", R"([["Sl","  exp NO "],["1","E1"]])", {"Sl"}, {{"1"}}, {{0, "E1"}}, 0},
      {"first EXP No column", R"([["EXP No","Exp no"],["E1","E2"]])", {}, {{}}, {{0, "E1"}}, 0},
      {"short row keeps its length", R"([["a","b","EXP No"],["1"],["1","2","E"]])", {"a", "b"},
       {{"1"}, {"1", "2"}}, {{1, "E"}}, 0},
      {"other wording is data", R"([["Sl","EXP Number"],["1","E1"]])", {"Sl", "EXP Number"}, {{"1", "E1"}}, {}, 0},
      {"every row done: last row", R"([["EXP No"],["E1"],["E2"]])", {}, {{}, {}}, {{0, "E1"}, {1, "E2"}}, 1},
  };
  for (const auto& c : cases) {
    auto job = buildIssueJob(json::parse(c.rows), "book_with_EXP_No.csv", 1);
    ASSERT_TRUE(job) << c.name;
    EXPECT_EQ(job->Head, c.head) << c.name;
    EXPECT_EQ(job->Rows, c.data) << c.name;
    EXPECT_EQ(job->Res, c.res) << c.name;
    // The expected states come from the expected numbers: a row with a number is done, and a row
    // without one must have no entry at all.
    RowStates done;
    for (const auto& [row, exp] : c.res) done[row] = RowState::done;
    EXPECT_EQ(job->St, done) << c.name;
    // In the first case rows 0 and 2 have numbers, so row 1 is current; when every row has one,
    // the last row is.
    EXPECT_EQ(job->Idx, c.idx) << c.name;
  }
}

// The leading apostrophe goes where "+" or "@" follows it, as in "'+880-1711-000000", and stays in
// "'quoted", where it belongs to the text.
TEST(BuildIssueJob, AResultFileReadBackGivesTheClerksTextsWithoutTheGuard) {
  const char* result = R"([["=Sl","Phone","EXP No","Status"],["1","'+880-1711-000000","0101-1-2025","Done"],
                           ["2","'@x","",""],["3","'quoted","",""]])";
  // The "EXP No" column is what tells this sheet from the one below, where the same phone cell
  // keeps its apostrophe.
  auto job = buildIssueJob(json::parse(result), "book_with_EXP_No.csv", 1);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Head, (std::vector<std::string>{"=Sl", "Phone"}));
  EXPECT_EQ(job->Rows, (Rows{{"1", "+880-1711-000000"}, {"2", "@x"}, {"3", "'quoted"}}));

  // The clerk's own sheet is taken as it is.
  job = buildIssueJob(json::parse(R"([["Sl","Phone"],["1","'+880-1711-000000"]])"), "book.xlsx", 1);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Rows, (Rows{{"1", "'+880-1711-000000"}}));
}

// A test writes the job file first and creates the App and the tool afterwards, because the file
// has to be in place when the job is restored.
class SavedJob : public ::testing::Test {
 protected:
  void write(const std::string& text) {
    // The data folder may not exist yet, and an ofstream does not create folders.
    std::filesystem::create_directories(temp.data());
    std::ofstream(temp.data() / kIssueJobFile) << text;
  }
  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
};

TEST_F(SavedJob, RestoredAtStartWithRunningRowsEmpty) {
  write(R"({"src":"b.xlsx","head":["Sl"],"rows":[["1"],["2"],["3"]],"idx":1,
            "res":{"0":"E0"},"st":{"0":"done","1":"running"},"msg":null})");
  App app(bridge, "");
  IssueTool& issue = testing::installIssueTool(app);
  // The tool's lock is held while its job is looked at and while issueStateLocked reads it.
  std::lock_guard lock(issue.mu);
  ASSERT_TRUE(issue.job);
  // Row 1 was saved as running. It must keep its entry with the state none, not lose the entry.
  EXPECT_EQ(issue.job->St, (RowStates{{0, RowState::done}, {1, RowState::none}}));
  EXPECT_EQ(issue.job->Idx, 1);
  // The saved text has no "opt" member, so this is the default filled in on loading.
  EXPECT_EQ(issue.job->Opt, (std::map<std::string, bool>{{"pdf", true}}));
  json state = issueStateLocked(issue);
  EXPECT_EQ(state["src"], "b.xlsx");
  EXPECT_EQ(state["done"], 1);
  EXPECT_EQ(state["idx"], 1);
  EXPECT_EQ(state["pdf"], true);
  EXPECT_EQ(state["rows"][1]["st"], "");
}

// These texts are well-formed but hold no rows: there is no job to restore, yet the file stays
// where it is, unlike the damaged ones in the next test.
TEST_F(SavedJob, NotTakenWithoutRows) {
  for (const char* text : {R"({"src":"b.xlsx","rows":[]})", R"({"src":"b.xlsx"})", "null"}) {
    write(text);
    App app(bridge, "");
    IssueTool& issue = testing::installIssueTool(app);
    std::lock_guard lock(issue.mu);
    EXPECT_FALSE(issue.job) << text;
    EXPECT_TRUE(issueStateLocked(issue).is_null()) << text;
    EXPECT_TRUE(std::filesystem::exists(temp.data() / kIssueJobFile)) << text;
  }
}

// The next save would replace the file: it is kept aside for a later look, and the log says so.
TEST_F(SavedJob, AFileThatCannotBeReadOrParsedIsMovedAsideWithAWarning) {
  // The first ten characters of the timestamp, its date part, go into the name under which the
  // file is kept.
  std::string aside = std::string(kIssueJobFile) + ".unreadable-" + localTimestamp().substr(0, 10);
  struct Case {
    const char* text;  // none: a folder in the file's place, which does not open as a file
    const char* reason;
    std::string keptAs;
  } cases[] = {
      {"{broken", "not readable as saved by Formiqa", aside},
      {R"({"rows":"x"})", "not a job as Formiqa saves it", aside + "-2"},
      {nullptr, "", aside + "-3"},
  };
  // The cases share one data folder and must run in this order: each leaves its kept file behind,
  // so the second gets the ending "-2" and the third "-3".
  for (const Case& c : cases) {
    if (c.text) write(c.text);
    else std::filesystem::create_directories(temp.data() / kIssueJobFile / "inside");
    App app(bridge, "");
    IssueTool& issue = testing::installIssueTool(app);
    {
      std::lock_guard lock(issue.mu);
      EXPECT_FALSE(issue.job) << c.keptAs;
    }
    EXPECT_FALSE(std::filesystem::exists(temp.data() / kIssueJobFile)) << c.keptAs;
    if (c.text) EXPECT_EQ(testing::readFile(temp.data() / c.keptAs), c.text);
    else EXPECT_TRUE(std::filesystem::is_directory(temp.data() / c.keptAs / "inside"));
    auto host = app.lockState();
    // Exactly one line is expected, so a second warning about the same file would fail the test
    // too.
    ASSERT_EQ(host->logs.size(), 1u) << c.keptAs;
    EXPECT_EQ(host->logs[0].Lvl, "warn");
    // Only the start and the end of the message are compared, which leaves room for further detail
    // after the reason.
    EXPECT_TRUE(host->logs[0].Msg.starts_with("The saved job issue-job.json could not be read (" + std::string(c.reason)))
        << host->logs[0].Msg;
    EXPECT_TRUE(host->logs[0].Msg.ends_with("); it is kept as " + c.keptAs)) << host->logs[0].Msg;
  }
}

// With two rows the valid indexes are 0 and 1, so 7 comes back as 1 and -3 as 0.
TEST_F(SavedJob, ACurrentRowPastTheRowsIsBroughtBack) {
  write(R"({"rows":[["1"],["2"]],"idx":7})");
  EXPECT_EQ(loadSavedIssueJob()->Idx, 1);
  write(R"({"rows":[["1"],["2"]],"idx":-3})");
  EXPECT_EQ(loadSavedIssueJob()->Idx, 0);
}

TEST(IssueState, RowSummaries) {
  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app(bridge, "");
  IssueTool& issue = testing::installIssueTool(app);
  std::lock_guard lock(issue.mu);
  SheetJob job;
  job.Src = "Pasted data";
  // The rows have ten, nine and no cells. The invoice is cell 9, so only the first row has one,
  // and the empty row must give empty texts instead of reading past its end.
  job.Rows = {{"1", "x", "LC-1", "d", "e", "f", "g", "h", "i", "INV-1"}, {"2", "x", "LC-2", "d", "e", "f", "g", "h", "i"}, {}};
  // Row 1 has an entry with an empty number, which must not count as done; that is why done is 1
  // below.
  job.Res = {{0, "E1"}, {1, ""}};
  job.St = {{0, RowState::done}, {1, RowState::failed}};
  job.Msg = {{1, "why"}};
  job.Pdf = {{0, "E1.pdf"}};
  issue.job = job;
  json state = issueStateLocked(issue);
  EXPECT_EQ(state["done"], 1);
  EXPECT_EQ(state["pdf"], false);  // no options
  EXPECT_EQ(state["rows"][0], json({{"sl", "1"}, {"lc", "LC-1"}, {"inv", "INV-1"}, {"st", "done"}, {"exp", "E1"},
                                    {"msg", ""}, {"pdf", "E1.pdf"}}));
  EXPECT_EQ(state["rows"][1]["inv"], "");
  EXPECT_EQ(state["rows"][1]["msg"], "why");
  EXPECT_EQ(state["rows"][2], json({{"sl", ""}, {"lc", ""}, {"inv", ""}, {"st", ""}, {"exp", ""}, {"msg", ""}, {"pdf", ""}}));
  // The first row has cells 0 to 9, so -1 and 10 are the nearest columns outside it on either
  // side.
  for (int64_t column : {int64_t{-1}, int64_t{10}}) {  // before the row, past its end
    issue.cfg.ContractCol = column;
    EXPECT_EQ(issueStateLocked(issue)["rows"][0]["lc"], "") << column;
  }
}

}  // namespace
}  // namespace formiqa
