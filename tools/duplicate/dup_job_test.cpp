// The duplicate job: EXP keys, dates, loading a sheet, the job and result files, the commands that
// move, clear and open, the snapshot member and the restore at start.
#include "tools/duplicate/dup_job.h"

#include "app/files.h"
#include "app/test_support.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/issue/result_csv.h"

namespace formiqa {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string failure(const Result<json>& outcome) { return outcome ? "(succeeded)" : outcome.error(); }

TEST(DupKey, FromKeyColumnsOrTheExpNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> head, row;
    const char* key;
  };
  const std::vector<std::string> keyed = {"ADSCODE", "EXP Serial", "EXP Year", "EXP No"};
  const Case cases[] = {
      {"leading zeros off, serial padded", keyed, {"0123", "45", "2024", ""}, "123-000045-2024"},
      {"non-digits removed", {"AD Code", "exp  serial*", "EXP YEAR"}, {"AD 0123", "S-45", "'2024"}, "123-000045-2024"},
      {"seven-digit serial kept", keyed, {"123", "1234567", "2024", ""}, "123-1234567-2024"},
      {"all-zero AD code", keyed, {"000", "1", "2024", ""}, "0-000001-2024"},
      {"missing AD code: the EXP number", keyed, {"", "45", "2024", "0002859-138585-2026"}, "2859-138585-2026"},
      {"two-digit year: the whole key from the EXP number", keyed, {"123", "45", "24", "EXP 2859/138585/2026"},
       "2859-138585-2026"},
      {"two-digit year, EXP number not splittable", keyed, {"123", "45", "24", "n/a"}, "123-000045-24"},
      {"two-digit year, no EXP number column", {"ADSCODE", "EXP Serial", "EXP Year"}, {"123", "45", "24"},
       "123-000045-24"},
      {"only an EXP_NO column, 18 digits", {"Sl", "EXP_NO"}, {"1", "000028591385852026"}, "2859-138585-2026"},
      {"EXP NO that does not split", {"EXP NO"}, {"pending"}, "--"},
      {"row shorter than the columns", keyed, {"123"}, "123--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IssueJob job;
    job.Head = c.head;
    EXPECT_EQ(dupKey(job, c.row).text(), c.key);
  }
}

TEST(ToDMY, DatesInTheFormsSheetsHold) {
  const std::pair<const char*, const char*> dates[] = {
      {"5-3-24", "05/03/2024"},
      {"15/03/2024", "15/03/2024"},
      {"15.3-2024", "15/03/2024"},
      {"  1/12/95 ", "01/12/2095"},
      {"2024-03-15 10:30", "15/03/2024"},
      {"2024/3/5", "05/03/2024"},
      {"15 March 2024", "15/03/2024"},
      {"15-MAR-24", "15/03/2024"},
      {"3 sept, 2024", "03/09/2024"},
      {"45366", "15/03/2024"},
      {"45366.999", "15/03/2024"},
      {"31/02/2024", "31/02/2024"},  // days are not checked against the month
  };
  for (const auto& [text, date] : dates) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toDMY(text), std::optional<std::string>(date));
  }
  for (const char* text : {"1/1/1989", "32/01/2024", "0/1/2024", "15/13/2024", "15-Xyz-2024", "15-ANF-2024",
                           "20000", "80000", "45366 days", "2024-03", "March 15, 2024", "", "n/a"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toDMY(text), std::nullopt);
  }
}

class DupJobTest : public ::testing::Test {
 protected:
  Result<json> load(const json& rows, const std::string& src = "book.xlsx") {
    return app.call("dupLoad", {{"rows", rows}, {"src", src}});
  }
  // A sheet headed on row 3 under a title and a blank row.
  json sheet() {
    return json::parse(R"([
      ["Duplicate reporting March"],
      [],
      ["ADSCODE", "EXP Serial", "EXP Year", "Freight", "Frieght  Amount*", "QUANTITY", "Invoice No", "Remarks"],
      ["0123", "45", "2024", "1", "2", "3", "INV-1", ""],
      ["0123", "", "2024", "", "", "", "INV-2", "APPLY"],
      ["0123", "46", "2024", "", "", "", "INV-3", ""]
    ])");
  }
  void setRunning(const std::string& kind) {
    std::lock_guard lock(app.mu);
    app.running = kind;
  }
  IssueJob job() {
    std::lock_guard lock(app.mu);
    return app.dup.value_or(IssueJob{});
  }
  bool hasJob() {
    std::lock_guard lock(app.mu);
    return app.dup.has_value();
  }
  json state() {
    std::lock_guard lock(app.mu);
    return dupStateLocked(app);
  }
  std::string lastLog() {
    std::lock_guard lock(app.mu);
    return app.logs.empty() ? "" : app.logs.back().Lvl + " " + app.logs.back().Msg;
  }
  std::optional<IssueJob> saved() {
    json value;
    if (!loadJSON(kDupJobFile, value)) return std::nullopt;
    return issueJobFromJSON(value);
  }
  fs::path csv(const std::string& name = "book_DUP_Result.csv") { return outDir() / "Results" / name; }

  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
};

TEST_F(DupJobTest, LoadFindsTheHeaderBelowATitleAndKeepsRowsWithAKey) {
  ASSERT_EQ(load(sheet()), json(true));
  IssueJob loaded = job();
  EXPECT_EQ(loaded.Src, "book.xlsx");
  EXPECT_EQ(loaded.Head->at(0), "ADSCODE");
  ASSERT_EQ(loaded.Rows.size(), 2u);  // the row without a serial is dropped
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
  EXPECT_EQ(dup["rows"], json::parse(R"([{"key":"123-000045-2024","st":"","msg":""},
                                         {"key":"123-000046-2024","st":"","msg":""}])"));
}

TEST_F(DupJobTest, LoadRefusals) {
  ASSERT_EQ(load(sheet()), json(true));
  const IssueJob before = job();

  json low = json::array();
  for (int i = 0; i < 10; ++i) low.push_back({"title line"});
  low.push_back({"ADSCODE", "EXP Serial", "EXP Year"});
  low.push_back({"1", "2", "2024"});
  EXPECT_EQ(failure(load(low)),
            "Header not found \u2014 the first row must have ADSCODE / EXP Serial / EXP Year or EXP_NO columns");
  low.erase(low.begin());  // the header on row 10 is found
  EXPECT_EQ(load(low, "low.xlsx"), json(true));
  ASSERT_EQ(load(sheet()), json(true));

  EXPECT_EQ(failure(load(json::parse(R"([["ADSCODE","EXP Year"],["1","2024"]])"))).substr(0, 16), "Header not found");
  EXPECT_EQ(failure(load(json::parse(R"([["ADSCODE","EXP Serial","EXP Year"],["1","","2024"],[]])"))),
            "No EXP rows found");
  EXPECT_EQ(failure(load("not rows")).substr(0, 16), "Header not found");

  setRunning("dup");
  EXPECT_EQ(failure(load(low)), "Cannot load a new file while a job is running");
  EXPECT_EQ(job(), before);
  setRunning("issue");
  EXPECT_EQ(load(low, "low.xlsx"), json(true));
  EXPECT_EQ(job().Src, "low.xlsx");
}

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

TEST_F(DupJobTest, RemarksApplySkipsEveryOtherRow) {
  json rows = json::parse(R"([["ADSCODE","EXP Serial","EXP Year","Remarks"],
    ["1","1","2024","APPLY"],["1","2","2024","apply"],["1","3","2024"," Apply "],
    ["1","4","2024","later"],["1","5","2024",""],["1","6","2024"]])");
  ASSERT_EQ(load(rows), json(true));
  IssueJob loaded = job();
  EXPECT_EQ(loaded.St, (RowTexts{{3, "skip"}, {4, "skip"}, {5, "skip"}}));
  EXPECT_EQ(loaded.Msg, (RowTexts{{3, "No APPLY in Remarks"}, {4, "No APPLY in Remarks"}, {5, "No APPLY in Remarks"}}));
  EXPECT_EQ(lastLog(), "info DUP: loaded 6 EXP (book.xlsx). Will fill:  \u00B7 3 skipped (no APPLY)");
  EXPECT_TRUE(fs::exists(csv()));

  for (json& row : rows)
    if (row.size() > 3 && row[3] != "Remarks") row[3] = "later";
  ASSERT_EQ(load(rows), json(true));
  EXPECT_TRUE(job().St.empty());
  EXPECT_EQ(lastLog(), "info DUP: loaded 6 EXP (book.xlsx). Will fill: ");
}

TEST_F(DupJobTest, WillFillListFollowsTheActiveConfiguration) {
  DupCfg cfg = defaultDup();
  cfg.Fields = {{{"Remarks"}, "P3_REMARKS", "text"}, {{"Nowhere"}, "P3_X", "text"}, {{"Year", "EXP Year"}, "P3_Y", "num"}};
  {
    std::lock_guard lock(app.mu);
    app.dupCfg = std::make_shared<const DupCfg>(cfg);
  }
  ASSERT_EQ(load(sheet()), json(true));
  EXPECT_EQ(lastLog(), "info DUP: loaded 2 EXP (book.xlsx). Will fill: Remarks, Year");
}

TEST_F(DupJobTest, ResultFileHasTheStatusWordsAndMessages) {
  ASSERT_EQ(load(json::parse(R"([["ADSCODE","EXP Serial","EXP Year"],["1","1","2024"],["1","2","2024","extra"],
                                  ["1","3","2024"],["1","4","2024"],["1","5","2024"]])"),
                 "March: batch.xlsx"),
            json(true));
  {
    std::lock_guard lock(app.mu);
    app.dup->St = {{0, "done"}, {1, "skip"}, {2, "failed"}, {3, "pending"}};
    app.dup->Msg = {{0, "Action Processed."}, {2, "Invalid date, \"Invoice Date\""}, {4, "not written"}};
  }
  saveDup(app);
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

TEST_F(DupJobTest, AResultFileThatCannotBeReplacedIsAWarning) {
  ASSERT_EQ(load(sheet()), json(true));
  fs::create_directories(csv() / "held");  // a rename onto a non-empty folder fails
  {
    std::lock_guard lock(app.mu);
    app.dup->St[0] = "done";
  }
  saveDup(app);
  EXPECT_EQ(lastLog(), std::string("warn ") + kResultFileLocked);
  EXPECT_EQ(saved()->St, (RowTexts{{0, "done"}}));  // the job file is written all the same
}

TEST_F(DupJobTest, GotoMovesOnlyWithinTheRowsWhileNothingRuns) {
  ASSERT_EQ(app.call("dupGoto", {{"i", 0}}), json(true));  // no job: nothing to move
  ASSERT_EQ(load(sheet()), json(true));
  const struct {
    json i;
    const char* running;
    int64_t idx;
  } steps[] = {{1.9, "", 1}, {2, "", 1}, {-1, "", 1}, {"0", "", 0}, {1, "issue", 0}, {1, "dup", 0}, {1, "", 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.i.dump() + " running " + step.running);
    setRunning(step.running);
    fs::remove(temp.data() / kDupJobFile);
    EXPECT_EQ(app.call("dupGoto", {{"i", step.i}}), json(true));
    EXPECT_EQ(job().Idx, step.idx);
    ASSERT_TRUE(saved());  // saved whether it moved or not
    EXPECT_EQ(saved()->Idx, step.idx);
  }
}

TEST_F(DupJobTest, ClearRefusedOnlyDuringADuplicateRun) {
  ASSERT_EQ(load(sheet()), json(true));
  {
    std::lock_guard lock(app.mu);
    app.dup->St[0] = "done";
  }
  saveDup(app);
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

TEST_F(DupJobTest, OpenDupPageUsesTheKnownAddressOrTheSession) {
  setEnvironmentVariable("FORMIQA_PORTAL", "https://portal.test/ords/f?p=112");
  EXPECT_EQ(failure(app.call("openDupPage", {})), "Log in to the portal first");
  {
    std::lock_guard lock(app.mu);
    app.session = "7041";
    app.page.URL = "https://portal.test/ords/f?p=112:1:7041::NO";
  }
  EXPECT_EQ(app.call("openDupPage", {}), json(true));
  {
    std::lock_guard lock(app.mu);
    app.dupURL = "https://portal.test/ords/f?p=112:3:6000::::";
  }
  EXPECT_EQ(app.call("openDupPage", {}), json(true));
  EXPECT_EQ(bridge.texts("navigate"), (std::vector<std::string>{"https://portal.test/ords/f?p=112:3:7041::::",
                                                                "https://portal.test/ords/f?p=112:3:6000::::"}));
  unsetEnvironmentVariable("FORMIQA_PORTAL");
}

TEST_F(DupJobTest, SnapshotCountsDoneRowsInBothForms) {
  EXPECT_EQ(state(), json(nullptr));
  ASSERT_EQ(load(json::parse(R"([["ADSCODE","EXP Serial","EXP Year"],["1","1","2024"],["1","2","2024"],
                                  ["1","3","2024"]])")),
            json(true));
  json dup;
  {
    std::lock_guard lock(app.mu);
    app.dup->St = {{0, "failed"}, {1, "done"}};
    app.dup->Msg = {{0, "Session expired"}};
    app.dup->Idx = 2;
    dup = dupStateLocked(app);
  }
  EXPECT_EQ(dup["done"], 1);
  EXPECT_EQ(dup["idx"], 2);
  EXPECT_EQ(dup["rows"][0], (json{{"key", "1-000001-2024"}, {"st", "failed"}, {"msg", "Session expired"}}));
  EXPECT_EQ(testing::snapshot(app)["dup"], dup);
}

TEST_F(DupJobTest, RestoredAtStartWithRunningRowsWorkedAgain) {
  ASSERT_EQ(load(sheet()), json(true));
  {
    std::lock_guard lock(app.mu);
    app.dup->St = {{0, "done"}, {1, "running"}};
    app.dup->Idx = 1;
  }
  saveDup(app);

  testing::RecordingBridge other;
  App restarted{other, ""};
  IssueJob expected = job();
  expected.St = {{0, "done"}, {1, ""}};
  std::lock_guard lock(restarted.mu);
  ASSERT_TRUE(restarted.dup);
  EXPECT_EQ(*restarted.dup, expected);
}

TEST_F(DupJobTest, NoJobAtStartFromAFileWithoutRows) {
  saveJSON(kDupJobFile, {{"src", "x.xlsx"}, {"rows", json::array()}});
  testing::RecordingBridge other;
  App restarted{other, ""};
  std::lock_guard lock(restarted.mu);
  EXPECT_FALSE(restarted.dup);
}

}  // namespace
}  // namespace formiqa
