// The duplicate job: loading a sheet, the job and result files, and the commands that move, clear
// and open.
#include "tools/duplicate/dup_job.h"

#include "app/files.h"
#include "app/test_support.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_snapshot.h"
#include "tools/duplicate/dup_tool.h"
#include "tools/sheet/result_csv.h"

#include <re2/re2.h>

namespace formiqa {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Gives a success a text of its own, so a check that expects a refusal fails with a readable
// difference.
std::string failure(const Result<json>& outcome) { return outcome ? "(succeeded)" : outcome.error(); }

// Calls the commands through an App with a temporary data directory, then looks at the job in
// memory, the saved job file, the state and the log. Tests that change the job directly hold
// `dup.mu` and let it go before they call a command or saveDup, since those take it themselves.
class DupJobTest : public ::testing::Test {
 protected:
  Result<json> load(const json& rows, const std::string& src = "book.xlsx") {
    return app.call("dupLoad", {{"rows", rows}, {"src", src}});
  }
  // A sheet headed on row 3 under a title and a blank row.
  json sheet() {
    // Only rows 4 and 6 have a whole key. The APPLY stands on the row without a serial, which is
    // dropped before Remarks are read, so it must not cause the others to be skipped.
    return json::parse(R"([
      ["Duplicate reporting March"],
      [],
      ["ADSCODE", "EXP Serial", "EXP Year", "Freight", "Frieght  Amount*", "QUANTITY", "Invoice No", "Remarks"],
      ["0123", "45", "2024", "1", "2", "3", "INV-1", ""],
      ["0123", "", "2024", "", "", "", "INV-2", "APPLY"],
      ["0123", "46", "2024", "", "", "", "INV-3", ""]
    ])");
  }
  // Sets the kind of the running job without starting a run, so the refusals can be tested alone.
  void setRunning(const std::string& kind) {
    auto host = app.lockState();
    host->running = kind;
  }
  // Without a job this gives an empty one; hasJob tells the two apart.
  SheetJob job() {
    std::lock_guard lock(dup.mu);
    return dup.job.value_or(SheetJob{});
  }
  bool hasJob() {
    std::lock_guard lock(dup.mu);
    return dup.job.has_value();
  }
  json state() {
    std::lock_guard lock(dup.mu);
    return dupStateLocked(dup);
  }
  // The newest entry alone, so a warning logged after the load message would show here in its
  // place.
  std::string lastLog() {
    auto host = app.lockState();
    return host->logs.empty() ? "" : host->logs.back().Lvl + " " + host->logs.back().Msg;
  }
  // Read from disk on each call, which proves that a command saved its change and did not only
  // make it in memory.
  std::optional<SheetJob> saved() {
    json value;
    if (!loadJSON(kDupJobFile, value)) return std::nullopt;
    return sheetJobFromJSON(value);
  }
  fs::path csv(const std::string& name = "book_DUP_Result.csv") { return outDir() / "Results" / name; }

  // Declared before the app because members are built in this order and destroyed in reverse: the
  // directory is there before the app and outlives it.
  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
  DupTool& dup = app.install<DupTool>(app.install<SubmissionsLedger>());
};

TEST_F(DupJobTest, LoadFindsTheHeaderBelowATitleAndKeepsRowsWithAKey) {
  ASSERT_EQ(load(sheet()), json(true));
  SheetJob loaded = job();
  EXPECT_EQ(loaded.Src, "book.xlsx");
  EXPECT_EQ(loaded.Head->at(0), "ADSCODE");
  ASSERT_EQ(loaded.Rows.size(), 2u);  // the row without a serial is dropped
  // Sheet row 6 is job row 1: row numbers count the kept rows only, and statuses and messages use
  // the same count.
  EXPECT_EQ(loaded.Rows[1][6], "INV-3");
  EXPECT_EQ(loaded.Idx, 0);
  EXPECT_TRUE(loaded.St.empty());  // APPLY stood only on the dropped row
  EXPECT_EQ(loaded.Opt, (std::map<std::string, bool>{{"pdf", true}}));
  EXPECT_EQ(saved(), loaded);
  EXPECT_FALSE(fs::exists(csv()));  // no row has a status yet
  // Labels in the configuration's order; "Frieght Amount" wins over the "Freight" column.
  EXPECT_EQ(lastLog(), "info DUP: loaded 2 EXP (book.xlsx). Will fill: Frieght Amount, Quantity, Invoice No");

  json dup = state();
  EXPECT_EQ(dup["src"], "book.xlsx");
  // The key is put in one form: 0123 loses its leading zero and serial 45 is filled up to six
  // digits.
  EXPECT_EQ(dup["rows"], json::parse(R"([{"key":"123-000045-2024","st":"","msg":""},
                                         {"key":"123-000046-2024","st":"","msg":""}])"));
}

// A refused load leaves the earlier job in place, since dupLoad replaces it only after the sheet
// is read and the running job is checked again.
TEST_F(DupJobTest, LoadRefusals) {
  ASSERT_EQ(load(sheet()), json(true));
  const SheetJob before = job();

  // Ten title lines put the header on row 11, one past the rows searched.
  json low = json::array();
  for (int i = 0; i < 10; ++i) low.push_back({"title line"});
  low.push_back({"ADSCODE", "EXP Serial", "EXP Year"});
  low.push_back({"1", "2", "2024"});
  EXPECT_EQ(failure(load(low)),
            "Header not found \u2014 the first row must have ADSCODE / EXP Serial / EXP Year or EXP_NO columns");
  low.erase(low.begin());  // the header on row 10 is found
  EXPECT_EQ(load(low, "low.xlsx"), json(true));
  // Puts the first sheet back, so the job can be compared with `before` after the refusals below.
  ASSERT_EQ(load(sheet()), json(true));

  // A year column without a serial or EXP_NO column does not make a header.
  EXPECT_EQ(failure(load(json::parse(R"([["ADSCODE","EXP Year"],["1","2024"]])"))).substr(0, 16), "Header not found");
  EXPECT_EQ(failure(load(json::parse(R"([["ADSCODE","EXP Serial","EXP Year"],["1","","2024"],[]])"))),
            "No EXP rows found");
  // A value that is not a list of rows ends as a missing header, with no error of its own.
  EXPECT_EQ(failure(load("not rows")).substr(0, 16), "Header not found");

  setRunning("dup");
  EXPECT_EQ(failure(load(low)), "Cannot load a new file while a job is running");
  EXPECT_EQ(job(), before);
  // Only a duplicate run blocks a load; during a run of another kind the job is replaced.
  setRunning("issue");
  EXPECT_EQ(load(low, "low.xlsx"), json(true));
  EXPECT_EQ(job().Src, "low.xlsx");
}

// One EXP number column is enough for a key, with dashes or as a single run of digits:
// 000028591385862026 splits into 2859, 138586 and 2026. The row with "see mail" gives no key and
// is dropped.
TEST_F(DupJobTest, LoadWithOnlyAnExpNumberColumn) {
  ASSERT_EQ(load(json::parse(R"([["Sl","exp no"],["1","0002859-138585-2026"],["2","see mail"],
                                  ["3","000028591385862026"]])")),
            json(true));
  json rows = state()["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["key"], "2859-138585-2026");
  EXPECT_EQ(rows[1]["key"], "2859-138586-2026");
  EXPECT_EQ(lastLog(), "info DUP: loaded 2 EXP (book.xlsx). Will fill: ");
}

// A single APPLY is enough to make the column count. The other rows are then skipped but stay in
// the job, unlike rows without a key.
TEST_F(DupJobTest, RemarksApplySkipsEveryOtherRow) {
  json rows = json::parse(R"([["ADSCODE","EXP Serial","EXP Year","Remarks"],
    ["1","1","2024","APPLY"],["1","2","2024","apply"],["1","3","2024"," Apply "],
    ["1","4","2024","later"],["1","5","2024",""],["1","6","2024"]])");
  ASSERT_EQ(load(rows), json(true));
  SheetJob loaded = job();
  // Row 5 is too short to have a Remarks cell and counts as one without APPLY.
  EXPECT_EQ(loaded.St, (RowStates{{3, RowState::skip}, {4, RowState::skip}, {5, RowState::skip}}));
  EXPECT_EQ(loaded.Msg, (RowTexts{{3, "No APPLY in Remarks"}, {4, "No APPLY in Remarks"}, {5, "No APPLY in Remarks"}}));
  EXPECT_EQ(lastLog(), "info DUP: loaded 6 EXP (book.xlsx). Will fill:  \u00B7 3 skipped (no APPLY)");
  // The skip statuses alone are enough for saveDup to write the CSV.
  EXPECT_TRUE(fs::exists(csv()));

  // The size check keeps the last row short: reading row[3] on it would lengthen the array. With
  // no APPLY left, Remarks are ordinary notes and no row is skipped.
  for (json& row : rows)
    if (row.size() > 3 && row[3] != "Remarks") row[3] = "later";
  ASSERT_EQ(load(rows), json(true));
  EXPECT_TRUE(job().St.empty());
  EXPECT_EQ(lastLog(), "info DUP: loaded 6 EXP (book.xlsx). Will fill: ");
}

// Nowhere has no column in the sheet and is left out. Year is found through its second name, EXP
// Year, yet listed by its first.
TEST_F(DupJobTest, WillFillListFollowsTheActiveConfiguration) {
  DupCfg cfg = defaultDup();
  cfg.Fields = {{{"Remarks"}, "P3_REMARKS", "text"}, {{"Nowhere"}, "P3_X", "text"}, {{"Year", "EXP Year"}, "P3_Y", "num"}};
  {
    std::lock_guard lock(dup.mu);
    dup.cfg = std::make_shared<const DupCfg>(cfg);
  }
  ASSERT_EQ(load(sheet()), json(true));
  EXPECT_EQ(lastLog(), "info DUP: loaded 2 EXP (book.xlsx). Will fill: Remarks, Year");
}

// The rows show in turn a plain result, a skip without a message, a message whose quotes must be
// doubled, a state that falls back to rowStateText, and a message without a status, which is not
// written.
TEST_F(DupJobTest, ResultFileHasTheStatusWordsAndMessages) {
  ASSERT_EQ(load(json::parse(R"([["ADSCODE","EXP Serial","EXP Year"],["1","1","2024"],["1","2","2024","extra"],
                                  ["1","3","2024"],["1","4","2024"],["1","5","2024"]])"),
                 "March: batch.xlsx"),
            json(true));
  {
    std::lock_guard lock(dup.mu);
    dup.job->St = {{0, RowState::done}, {1, RowState::skip}, {2, RowState::failed}, {3, RowState::pending}};
    dup.job->Msg = {{0, "Action Processed."}, {2, "Invalid date, \"Invoice Date\""}, {4, "not written"}};
  }
  saveDup(dup);
  // The colon in the source name becomes an underscore in the file name. The cell beyond the
  // header adds an untitled column, and shorter rows are filled up to that width so the two status
  // columns line up.
  EXPECT_EQ(testing::readFile(csv("March_ batch_DUP_Result.csv")),
            "\xEF\xBB\xBF"
            "ADSCODE,EXP Serial,EXP Year,,DUP Status,Status\r\n"
            "1,1,2024,,Done,Action Processed.\r\n"
            "1,2,2024,extra,Skipped,\r\n"
            "1,3,2024,,Failed,\"Invalid date, \"\"Invoice Date\"\"\"\r\n"
            "1,4,2024,,pending,\r\n"
            "1,5,2024,,,\r\n");
  EXPECT_EQ(saved(), job());
}

// The time in the name keeps one paste from writing over the results of another with the same
// source name.
TEST_F(DupJobTest, PastedDataGetsAResultFileOfItsOwn) {
  json rows = json::parse(R"([["ADSCODE","EXP Serial","EXP Year"],["1","1","2024"]])");
  ASSERT_EQ(app.call("dupLoad", {{"rows", rows}, {"src", "Pasted DUP data"}, {"pasted", true}}), json(true));
  std::string name = job().ResultFile;
  EXPECT_TRUE(RE2::FullMatch(name, R"(Pasted DUP data \d{4}-\d\d-\d\d \d\d-\d\d-\d\d_DUP_Result\.csv)")) << name;
  // The name must be saved with the job, because one made again later would hold another time.
  EXPECT_EQ(saved()->ResultFile, name);
  {
    std::lock_guard lock(dup.mu);
    dup.job->St[0] = RowState::done;
  }
  saveDup(dup);
  std::string workbook = name.substr(0, name.size() - 4) + ".xlsx";
  EXPECT_EQ(testing::namesIn(outDir() / "Results"), (std::vector<std::string>{name, workbook}));
}

// The CSV puts an apostrophe before texts such as +880-1711-000000 and -, which a spreadsheet
// could take for formulas. Loading removes it only when the header has a DUP Status column, the
// mark of a result file.
TEST_F(DupJobTest, AResultFileReadBackGivesTheClerksTextsWithoutTheGuard) {
  ASSERT_EQ(load(json::parse(R"([["ADSCODE","EXP Serial","EXP Year","Phone"],["1","1","2024","+880-1711-000000"]])")),
            json(true));
  {
    std::lock_guard lock(dup.mu);
    dup.job->St[0] = RowState::failed;
    dup.job->Msg[0] = "-";
  }
  saveDup(dup);
  std::string written = testing::readFile(csv());
  EXPECT_NE(written.find("1,1,2024,'+880-1711-000000,Failed,'-\r\n"), std::string::npos) << written;

  // The result file as the side panel reads it back: its cells as texts, the apostrophes kept.
  json rows = json::parse(R"([["ADSCODE","EXP Serial","EXP Year","Phone","DUP Status","Status"],
                              ["1","1","2024","'+880-1711-000000","Failed","'-"]])");
  ASSERT_EQ(load(rows, "book_DUP_Result.csv"), json(true));
  EXPECT_EQ(job().Rows, (std::vector<std::vector<std::string>>{{"1", "1", "2024", "+880-1711-000000", "Failed", "-"}}));

  // A sheet of the clerk's own keeps its apostrophes.
  rows[0][4] = "Note";
  ASSERT_EQ(load(rows, "own.xlsx"), json(true));
  EXPECT_EQ(job().Rows[0][3], "'+880-1711-000000");
}

// saveDup writes the job file first and only logs a CSV that fails, so the row's status is not
// lost with it.
TEST_F(DupJobTest, AResultFileThatCannotBeReplacedIsAWarning) {
  ASSERT_EQ(load(sheet()), json(true));
  fs::create_directories(csv() / "inside");  // a rename onto a non-empty folder fails
  {
    std::lock_guard lock(dup.mu);
    dup.job->St[0] = RowState::done;
  }
  saveDup(dup);
  EXPECT_TRUE(lastLog().starts_with("warn Could not save " + pathText(csv()) + ": ")) << lastLog();
  EXPECT_EQ(saved()->St, (RowStates{{0, RowState::done}}));  // the job file is written all the same
}

TEST_F(DupJobTest, GotoMovesOnlyWithinTheRowsWhileNothingRuns) {
  ASSERT_EQ(app.call("dupGoto", {{"i", 0}}), json(true));  // no job: nothing to move
  ASSERT_EQ(load(sheet()), json(true));
  // The steps build on one another. 1.9 is cut to 1; 2 and -1 lie outside the two rows and change
  // nothing; the text "0" is read as a number. Unlike a load, a move is held back by a run of any
  // kind, and the command still answers true.
  const struct {
    json i;
    const char* running;
    int64_t idx;
  } steps[] = {{1.9, "", 1}, {2, "", 1}, {-1, "", 1}, {"0", "", 0}, {1, "issue", 0}, {1, "dup", 0}, {1, "", 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.i.dump() + " running " + step.running);
    setRunning(step.running);
    // Removed first, so that finding the file afterwards proves this step wrote it.
    fs::remove(temp.data() / kDupJobFile);
    EXPECT_EQ(app.call("dupGoto", {{"i", step.i}}), json(true));
    EXPECT_EQ(job().Idx, step.idx);
    ASSERT_TRUE(saved());  // saved whether it moved or not
    EXPECT_EQ(saved()->Idx, step.idx);
  }
}

// Clearing saves the absence of a job, which removes the job file; saveDup then returns before it
// touches the results.
TEST_F(DupJobTest, ClearRefusedOnlyDuringADuplicateRun) {
  ASSERT_EQ(load(sheet()), json(true));
  {
    std::lock_guard lock(dup.mu);
    dup.job->St[0] = RowState::done;
  }
  saveDup(dup);
  ASSERT_TRUE(fs::exists(csv()));

  setRunning("dup");
  EXPECT_EQ(failure(app.call("dupClear", {})), "A job is running");
  EXPECT_TRUE(hasJob());
  setRunning("issue");
  EXPECT_EQ(app.call("dupClear", {}), json(true));
  EXPECT_FALSE(hasJob());
  EXPECT_FALSE(fs::exists(temp.data() / kDupJobFile));
  EXPECT_TRUE(fs::exists(csv()));  // result files stay
  EXPECT_EQ(state(), json(nullptr));
}

// With no remembered address, the page address is built from the portal's address and session
// 7041. A remembered one is used as it stands, even though it names another session, 6000.
TEST_F(DupJobTest, OpenDupPageUsesTheKnownAddressOrTheSession) {
  setEnvironmentVariable("FORMIQA_PORTAL", "https://portal.test/ords/f?p=112");
  EXPECT_EQ(failure(app.call("openDupPage", {})), "Log in to the portal first");
  {
    auto host = app.lockState();
    host->session = "7041";
    host->page.URL = "https://portal.test/ords/f?p=112:1:7041::NO";
  }
  EXPECT_EQ(app.call("openDupPage", {}), json(true));
  {
    std::lock_guard lock(dup.mu);
    dup.pageURL = "https://portal.test/ords/f?p=112:3:6000::::";
  }
  EXPECT_EQ(app.call("openDupPage", {}), json(true));
  // Two entries for three calls: the refused one sent no navigation.
  EXPECT_EQ(bridge.texts("navigate"), (std::vector<std::string>{"https://portal.test/ords/f?p=112:3:7041::::",
                                                                "https://portal.test/ords/f?p=112:3:6000::::"}));
  // The variable belongs to the whole process and would otherwise reach the tests that run after
  // this one.
  unsetEnvironmentVariable("FORMIQA_PORTAL");
}

}  // namespace
}  // namespace formiqa
