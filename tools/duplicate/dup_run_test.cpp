// The duplicate run against a scripted Duplicate Reporting page: search, prepared values, the
// portal's answers after Apply Changes, retries, test fills, limits and an expired session.
#include "tools/duplicate/dup_run.h"

#include "app/files.h"
#include "app/test_support.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_tool.h"

#include <atomic>

namespace formiqa {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::RecordingBridge;

const std::string kDupPage = "http://127.0.0.1:4567/ords/f?p=112:3:55";
const std::string kLogin = "http://127.0.0.1:4567/ords/f?p=112:101:0";
const std::string kServerError = "http://127.0.0.1:4567/ords/wwv_flow.accept";
// Repeats the run's wording because the constant there sits in an unnamed namespace and cannot be
// reached; the two texts have to be changed together.
const char* const kNoResponse = "No response after Apply Changes — check the portal";
// Marked as no success, so it would read as a refusal if the boxes seen before the press were not
// taken out of the answer.
const json kNotice = {{"text", "Notice: EXP Online will be unavailable on Friday 20:00–23:00."}, {"success", false}};

// How the portal answers Apply Changes.
// QuietReload: the Duplicate Reporting page again without a message; ServerError: a page without the
// form and without a message (an HTTP 500 page); Login: the login page (the session ended);
// InFlight: the pressed page stays, on its way out, showing an error box.
enum class Answer {
  Success, Processed, ErrorInPlace, AlertThenReload, SuccessInPlace, QuietReload, ServerError, Login, InFlight
};

// The Duplicate Reporting page as the run meets it; what it does is set before the run starts.
class ScriptedDupPage {
 public:
  ScriptedDupPage(App& app, RecordingBridge& bridge)
      : portal_(app, bridge, [this](const std::string&) { navigated(); },
                [this](int64_t id, const std::string& name, const json& args) { step(id, name, args); }) {}

  bool loginOnNavigate = false;
  std::set<std::string> unknownSerials;  // EXPs the portal does not show
  // Given back on each fill without being counted as late dates, so a text here fails the row at
  // its first attempt.
  json fillIssues = json::array();
  // Goes down by one with each fill: 1 gives a late fill followed by an accepted one, and 3
  // outlasts the three attempts a row gets.
  int lateDateFills = 0;  // fills whose date is not accepted in time
  json skipped = json::array();
  Answer answer = Answer::Success;
  json boxesOnEveryPage = json::array();  // message boxes every page shows, before the press and after it
  std::string saveError;                  // the dupSave step fails with this page error instead
  // Counts dupSave steps, not applied reports: one that fails with saveError is counted too.
  std::atomic<int> saves = 0;
  std::atomic<int> fills = 0;
  // Runs before the fill is answered, so a stop requested in it is already in effect when the run
  // goes on.
  std::function<void()> duringFill;
  // Runs inside the dupSave step, before its answer and before a page change, and so shows the
  // state in which the press finds the run.
  std::function<void()> duringSave;

  json lastFillArgs() {
    std::lock_guard lock(m_);
    return lastFill_;
  }
  void report(const std::string& url, bool hasDup, bool isLogin) {
    portal_.report(url, {{"hasDup", hasDup}, {"isLogin", isLogin}});
  }

 private:
  // Opening the page again forgets the last press; otherwise the next row would be given the
  // earlier row's answer.
  void navigated() {
    afterSave_ = false;
    loginOnNavigate ? report(kLogin, false, true) : report(kDupPage, true, false);
  }

  // A step name not scripted here fails with its name, so a step added to the run has to be added
  // here as well.
  void step(int64_t id, const std::string& name, const json& args) {
    if (name == "dupSearch") {
      // The run needs both the step's answer and a newer page; without the report below, the
      // attempt would end as a retry for want of a page after Search.
      portal_.answer(id, true);
      report(kDupPage, true, false);  // the search result page
    } else if (name == "dupCheck") {
      // The serial arrives already padded, so unknownSerials has to hold 000046, not 46.
      bool found = !unknownSerials.contains(args.value("serial", ""));
      portal_.answer(id, {{"found", found}, {"err", found ? "" : "No EXP found"}});
    } else if (name == "dupFill") {
      fill(id, args);
    } else if (name == "dupSave") {
      save(id);
    } else if (name == "dupResult") {
      result(id);
    } else {
      portal_.fail(id, "unknown step " + name);
    }
  }

  void fill(int64_t id, const json& args) {
    ++fills;
    {
      std::lock_guard lock(m_);
      lastFill_ = args;
    }
    // Called after the lock is released, so the hook may itself call lastFillArgs without locking
    // the mutex twice.
    if (duringFill) duringFill();
    json issues = fillIssues;
    int lateDates = 0;
    if (lateDateFills > 0) {
      --lateDateFills;
      issues.push_back("Bill of Export Date: date not accepted (05/03/2024)");
      // The run tries again only if this equals the number of issues, which holds when fillIssues
      // is empty. Together with another issue, the late date no longer earns a retry.
      lateDates = 1;
    }
    portal_.answer(id, {{"issues", issues}, {"lateDates", lateDates}, {"skipped", skipped},
                        {"filled", args["fields"].size()}, {"messages", boxesOnEveryPage}});
  }

  // The in-place answers and InFlight report no page, so for them the run sees no newer sequence
  // number. The others report the Duplicate Reporting page, an error page or the login page.
  void save(int64_t id) {
    ++saves;
    if (duringSave) duringSave();
    // Leaves afterSave_ unset, since in this case the button was not pressed.
    if (!saveError.empty()) {
      portal_.fail(id, saveError);
      return;
    }
    afterSave_ = true;
    portal_.answer(id, true);
    // Sent ahead of the page report, so the alert is already out when the run finds the new page.
    if (answer == Answer::AlertThenReload) portal_.alert("Duplicate already reported");
    if (answer == Answer::Success || answer == Answer::Processed || answer == Answer::AlertThenReload ||
        answer == Answer::QuietReload)
      report(kDupPage, true, false);
    if (answer == Answer::ServerError) report(kServerError, false, false);
    if (answer == Answer::Login) report(kLogin, false, true);
  }

  void result(int64_t id) {
    // With mark false the answer reads as that of a new page; the answers given in place set it to
    // true. QuietReload, ServerError and Login leave both texts empty.
    json page = {{"err", ""}, {"ok", ""}, {"ready", "complete"}, {"mark", false}, {"leaving", false}};
    if (afterSave_) {
      if (answer == Answer::Success) page["ok"] = "Duplicate report saved";
      if (answer == Answer::Processed) page["ok"] = "Action Processed.";
      if (answer == Answer::ErrorInPlace) page.update({{"err", "Quantity must be numeric"}, {"mark", true}});
      if (answer == Answer::SuccessInPlace) page.update({{"ok", "Saved"}, {"mark", true}});
      if (answer == Answer::InFlight) page.update({{"err", "Please wait"}, {"mark", true}, {"leaving", true}});
    }
    // The standing boxes come first and the answer's own box is added to them, so the run has to
    // find the difference from what the fill step returned.
    json boxes = boxesOnEveryPage;
    if (!page["err"].get<std::string>().empty()) boxes.push_back({{"text", page["err"]}, {"success", false}});
    if (!page["ok"].get<std::string>().empty()) boxes.push_back({{"text", page["ok"]}, {"success", true}});
    page["messages"] = boxes;
    portal_.answer(id, page);
  }

  std::mutex m_;
  json lastFill_;
  bool afterSave_ = false;
  // Declared last, so the mutex and the flags its callbacks use are constructed before it and
  // destroyed after it.
  testing::ScriptedPortal portal_;
};

class DupRun : public testing::RunTest {
 protected:
  DupRun() {
    config(json::object());
    page.report(kDupPage, true, false);  // remembers the page's address
  }
  void SetUp() override {
    // Polls for the file, because it may appear some time after the page was reported.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dataDir() / "dup-url.json"); }))
        << "the page's address was not remembered";
  }

  // Waits are short except for save_wait: at 20 seconds it leaves room for the 5 seconds the run
  // lets pass before it accepts an error shown in place. Values passed in replace single defaults.
  void config(const json& dup) {
    json values = {{"page_wait", 2000}, {"save_wait", 20000}, {"row_gap", 1}, {"date_wait", 100}};
    values.update(dup);
    saveJSON("config.json", json{{"dup", values}});
  }

  // Rows of ADSCODE, serial, year, invoice amount, bill of export date, customs office, remarks.
  void loadJob(const std::vector<std::vector<std::string>>& rows) {
    SheetJob job;
    job.Src = "dup.xlsx";
    job.Head = std::vector<std::string>{"ADSCODE", "EXP Serial", "EXP Year", "Invoice Amount Confirmed By Customs",
                                        "Bill of Export Date", "Customs Office", "Remarks"};
    job.Rows = rows;
    job.fix();
    std::lock_guard lock(dup.mu);
    dup.job = job;
  }
  // The cells are written as a clerk might type them, with a leading zero, a thousands comma and a
  // short date, so that a plain row already goes through the preparation of values.
  static std::vector<std::string> row(const std::string& serial, const std::string& date = "5-3-24") {
    return {"0123", serial, "2024", "1,234.50", date, "301 - Chittagong", ""};
  }

  // Returns a copy made under the lock, so a test can examine it without holding the mutex.
  SheetJob job() {
    std::lock_guard lock(dup.mu);
    return *dup.job;
  }
  // Declared before page, so the tool is already installed when the constructor body reports the
  // first page and can remember its address.
  DupTool& dup = app.install<DupTool>(app.install<SubmissionsLedger>());
  ScriptedDupPage page{app, bridge};
};

// Follows one row through: AD code 0123 is searched as 123, serial 45 as 000045, and 1,234.50 is
// filled as 1234.50. The empty Remarks cell yields no item, and the customs office comes before
// the date although the sheet has them the other way round.
TEST_F(DupRun, SearchesFillsPreparedValuesAndSavesARow) {
  loadJob({row("45")});
  ASSERT_TRUE(run("dupStart"));
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::done);
  EXPECT_EQ(SheetJob::at(job().Msg, 0), "(Duplicate report saved)");
  json fill = page.lastFillArgs();
  EXPECT_EQ(fill["ack"], "P3_DUP_FLAG");
  EXPECT_EQ(fill["mark"], false);
  EXPECT_EQ(fill["dateWait"], 100);
  EXPECT_EQ(fill["fields"], json::parse(R"([
    {"item":"P3_AMOUNT_INV_CUSTOMS","type":"num","value":"1234.50","label":"Invoice Amount Confirmed By Customs"},
    {"item":"P3_CUSOTM_CODE","type":"select","value":"301 - Chittagong","label":"Custom Office"},
    {"item":"P3_EXPORT_BILL_DATE","type":"date","value":"05/03/2024","label":"Bill of Export Date"}])"));
  auto search = bridge.texts("call", "\"dupSearch\"");
  ASSERT_EQ(search.size(), 1u);
  EXPECT_NE(search[0].find(R"({"ad":"123","serial":"000045","year":"2024"})"), std::string::npos) << search[0];
  auto lines = logged();
  EXPECT_EQ(lines[0], "info DUP run started from row 1");
  EXPECT_EQ(lines[1], "info DUP row 1: 123-000045-2024…");
  EXPECT_EQ(lines[2], "ok ✔ DUP row 1 (000045/2024) saved (Duplicate report saved)");
  EXPECT_EQ(lines.back(),
            "ok DUP finished: 1 saved this run. Total done 1/1, failed 0. Results saved in the Results folder.");
}

// The two counts show how far a row got and how often it was tried. A date never accepted gives 3
// fills and 0 saves, one accepted at the second attempt gives 2 and 1, and an EXP not found gives
// 0 and 0.
TEST_F(DupRun, RowOutcomes) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDupPage&)> setUp;
    std::vector<std::string> row;
    const char* status;
    const char* msg;
    int fills;
    int saves;
  } cases[] = {
      {"action processed, items not on the portal",
       [](ScriptedDupPage& p) { p.answer = Answer::Processed; p.skipped = {"CMT Amount Confirmed by Customs"}; },
       row("45"), "done", "(Action Processed.) · not on portal: CMT Amount Confirmed by Customs", 1, 1},
      {"error box in place", [](ScriptedDupPage& p) { p.answer = Answer::ErrorInPlace; }, row("45"), "failed",
       "Portal: Quantity must be numeric", 1, 1},
      {"alert, then the page reloads", [](ScriptedDupPage& p) { p.answer = Answer::AlertThenReload; }, row("45"),
       "failed", "Portal: Duplicate already reported", 1, 1},
      {"the page reloads without a message", [](ScriptedDupPage& p) { p.answer = Answer::QuietReload; }, row("45"),
       "done", "", 1, 1},
      {"a server error page without a message", [](ScriptedDupPage& p) { p.answer = Answer::ServerError; },
       row("45"), "unverified", kNoResponse, 1, 1},
      {"the login page after Apply Changes", [](ScriptedDupPage& p) { p.answer = Answer::Login; }, row("45"),
       "unverified", "Session expired during save — check the portal", 1, 1},
      {"a notice on every page, the report saved", [](ScriptedDupPage& p) { p.boxesOnEveryPage = json::array({kNotice}); },
       row("45"), "done", "(Duplicate report saved)", 1, 1},
      {"a notice on every page, the page reloads without a message",
       [](ScriptedDupPage& p) { p.boxesOnEveryPage = json::array({kNotice}); p.answer = Answer::QuietReload; }, row("45"), "done",
       "", 1, 1},
      {"a notice on every page and an error box in place",
       [](ScriptedDupPage& p) { p.boxesOnEveryPage = json::array({kNotice}); p.answer = Answer::ErrorInPlace; }, row("45"),
       "failed", "Portal: Quantity must be numeric", 1, 1},
      {"the page's own error in the save step, before any press",
       [](ScriptedDupPage& p) { p.saveError = "SAVE not found"; }, row("45"), "failed",
       "Could not click Apply Changes: SAVE not found", 1, 1},
      {"EXP not shown", [](ScriptedDupPage& p) { p.unknownSerials = {"000046"}; }, row("46"), "failed",
       "EXP not found: No EXP found", 0, 0},
      {"a date cell that is no date", [](ScriptedDupPage&) {}, row("45", "31-13-2024"), "failed",
       "Bill of Export Date: invalid date \"31-13-2024\"", 0, 0},
      {"a list value missing", [](ScriptedDupPage& p) { p.fillIssues = {"Custom Office: \"301 - X\" not in the list"}; },
       row("45"), "failed", "Not applied. Check: Custom Office: \"301 - X\" not in the list", 1, 0},
      {"a date never accepted in time", [](ScriptedDupPage& p) { p.lateDateFills = 3; }, row("45"), "failed",
       "Not applied. Check: Bill of Export Date: date not accepted (05/03/2024)", 3, 0},
      {"a date accepted on the second attempt", [](ScriptedDupPage& p) { p.lateDateFills = 1; }, row("45"), "done",
       "(Duplicate report saved)", 2, 1},
  };
  // All cases share one scripted page, so each setting is put back before setUp changes it; a
  // setting added to the page needs its reset here too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.answer = Answer::Success;
    page.unknownSerials.clear();
    page.fillIssues = json::array();
    page.skipped = json::array();
    page.lateDateFills = 0;
    page.boxesOnEveryPage = json::array();
    page.saveError = "";
    page.fills = page.saves = 0;
    page.report(kDupPage, true, false);  // a case may have ended on the login page
    c.setUp(page);
    loadJob({c.row});
    ASSERT_TRUE(run("dupStart"));
    EXPECT_EQ(rowStateText(SheetJob::at(job().St, 0)), c.status);
    EXPECT_EQ(SheetJob::at(job().Msg, 0), c.msg);
    EXPECT_EQ(page.fills, c.fills);
    EXPECT_EQ(page.saves, c.saves);
  }
}

// An answer not seen within the save wait: the report may have been applied, so the row is left to
// the clerk.
TEST_F(DupRun, WhatThePressedPageStillShowsIsNoAnswer) {
  // Shorter than the 5 seconds after which an error in place would count, so both answers run to
  // the deadline. The success is ignored because the page did not change, the error box because
  // its page is leaving.
  config({{"save_wait", 2000}});
  for (Answer answer : {Answer::SuccessInPlace, Answer::InFlight}) {
    page.answer = answer;
    loadJob({row("45")});
    ASSERT_TRUE(run("dupStart"));
    EXPECT_EQ(SheetJob::at(job().St, 0), RowState::unverified);
    EXPECT_EQ(SheetJob::at(job().Msg, 0), kNoResponse);
  }
}

TEST_F(DupRun, TheRowIsSavedUnverifiedBeforeApplyChangesIsPressed) {
  loadJob({row("45")});
  // Stays empty if the hook did not run or no saved job could be loaded, which the assertion below
  // tells apart from a wrong state.
  std::optional<SheetJob> savedAtSave;
  // Reads the job from disk in the middle of the press, which is what a restarted program would
  // find if it had ended at that moment.
  page.duringSave = [&] { savedAtSave = loadSavedDupJob(); };
  ASSERT_TRUE(run("dupStart"));
  ASSERT_TRUE(savedAtSave);
  EXPECT_EQ(SheetJob::at(savedAtSave->St, 0), RowState::unverified);
  EXPECT_EQ(SheetJob::at(savedAtSave->Msg, 0), "Apply Changes was pressed; the outcome was not seen — check the portal");
  EXPECT_EQ(SheetJob::at(loadSavedDupJob()->St, 0), RowState::done);  // the answer read replaces it
}

TEST_F(DupRun, AnUnverifiedRowIsSkippedUntilTheClerkSaysItWasNotApplied) {
  loadJob({row("45"), row("46"), row("47")});
  {
    std::lock_guard lock(dup.mu);
    dup.job->St[0] = RowState::unverified;
    dup.job->Msg[0] = kNoResponse;
  }
  // A limit of 1 still reaches row 2: passing over the unverified row 1 does not use it up, and
  // row 3 is left for later.
  ASSERT_TRUE(run("dupStart", {{"count", 1}}));
  EXPECT_EQ(page.saves, 1);
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::unverified);
  EXPECT_EQ(SheetJob::at(job().St, 1), RowState::done);
  json record = testing::snapshot(app)["run"];
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // commas inside the braces.
  EXPECT_EQ((json{record["rows"], record["done"], record["skipped"]}), (json{2, 1, 1}));
  EXPECT_EQ(logged()[1],
            "warn DUP row 1 (123-000045-2024) skipped: its Apply Changes was pressed before and the outcome was not "
            "seen — check the portal; if the report was not applied, press “Not applied — run again” on the row");

  // The command counts rows from 0 and its messages from 1. Index 1 is row 2, already done and so
  // refused; index 3 lies past the last of three rows.
  EXPECT_EQ(app.call("dupRelease", {{"i", 1}}).error(), "Row 2 is not waiting for a check on the portal");
  EXPECT_EQ(app.call("dupRelease", {{"i", 3}}).error(), "Row not found");
  ASSERT_TRUE(app.call("dupRelease", {{"i", 0}}));
  SheetJob released = *loadSavedDupJob();
  EXPECT_EQ(SheetJob::at(released.St, 0), RowState::none);
  EXPECT_EQ(SheetJob::at(released.Msg, 0), "");
  EXPECT_EQ(released.Idx, 0);  // the next run starts at it

  ASSERT_TRUE(run("dupStart", {{"count", 1}}));
  // The count goes on from the first run: one save for row 2 and now one for the released row 1.
  EXPECT_EQ(page.saves, 2);
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::done);
}

// The clerk found the report applied on the portal: the row is done, and the ledger knows it, so
// the sheet loaded again never applies it a second time.
TEST_F(DupRun, AnUnverifiedRowTheClerkFoundAppliedIsDoneForGood) {
  page.answer = Answer::ServerError;
  loadJob({row("45")});
  ASSERT_TRUE(run("dupStart"));
  ASSERT_EQ(SheetJob::at(job().St, 0), RowState::unverified);
  // The row's reference to its press, kept so that the matching ledger entry can be looked up
  // after the clerk's answer.
  std::string press = SheetJob::at(job().Sub, 0);

  EXPECT_EQ(app.call("dupApplied", {{"i", 1}}).error(), "Row not found");
  ASSERT_TRUE(app.call("dupApplied", {{"i", 0}}));
  SheetJob saved = *loadSavedDupJob();
  EXPECT_EQ(SheetJob::at(saved.St, 0), RowState::done);
  EXPECT_EQ(SheetJob::at(saved.Msg, 0), "(applied, as found on the portal)");
  EXPECT_EQ(logged().back(), "ok DUP row 1 marked as applied, as found on the portal");
  // A second answer is refused, since the row is done and no longer waits for a check.
  EXPECT_EQ(app.call("dupApplied", {{"i", 0}}).error(), "Row 1 is not waiting for a check on the portal");
  // Opened anew from the file, so it checks what was written and not what the running app holds in
  // memory.
  auto submission = SubmissionsLedger(dataDir() / kLedgerFile).find(press);
  ASSERT_TRUE(submission);
  EXPECT_EQ(submission->state, SubmissionState::made);

  json sheet = json::array({json{"ADSCODE", "EXP Serial", "EXP Year", "Invoice Amount Confirmed By Customs",
                                 "Bill of Export Date", "Customs Office", "Remarks"},
                            row("45"), row("46")});
  // Loading replaces the job and its states, so row 1 can be done afterwards only if it was
  // recognised as already applied. Row 46 is new and gives the next run something to save.
  ASSERT_TRUE(app.call("dupLoad", {{"rows", sheet}, {"src", "dup.xlsx"}}));
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::done);
  page.answer = Answer::Success;
  ASSERT_TRUE(run("dupStart"));
  // One save belongs to the first run, which met the server error page, and one to row 46.
  EXPECT_EQ(page.saves, 2) << "only row 2 is applied";
  EXPECT_EQ(SheetJob::at(job().St, 1), RowState::done);
}

TEST_F(DupRun, CountCountsSavedRowsOnlyAndDoneOrSkippedRowsArePassedOver) {
  page.unknownSerials = {"000001", "000002"};
  loadJob({row("1"), row("2"), row("3"), row("4"), row("5")});
  {
    std::lock_guard lock(dup.mu);
    dup.job->St[2] = RowState::skip;
  }
  // Rows 1 and 2 fail at the search without using up the limit of 1, row 3 is passed over, and row
  // 4 is saved. Row 5 stays untouched, and index 4 points to it as the place to go on.
  ASSERT_TRUE(run("dupStart", {{"count", 1}}));
  SheetJob after = job();
  EXPECT_EQ(SheetJob::at(after.St, 0), RowState::failed);
  EXPECT_EQ(SheetJob::at(after.St, 1), RowState::failed);
  EXPECT_EQ(SheetJob::at(after.St, 2), RowState::skip);
  EXPECT_EQ(SheetJob::at(after.St, 3), RowState::done);
  EXPECT_EQ(SheetJob::at(after.St, 4), RowState::none);
  EXPECT_EQ(after.Idx, 4);
  EXPECT_TRUE(std::filesystem::exists(outDir() / "Results" / "dup_DUP_Result.csv"));
  json record = testing::snapshot(app)["run"];
  EXPECT_EQ((json{record["rows"], record["done"], record["failed"], record["end"]}), (json{3, 1, 2, "finished"}))
      << "the skipped row is no row of the run; the failed ones count beyond the limit";
}

// The row keeps its empty state and the index stays at 0, so a real run still starts with it. The
// scripted page counts the fields it was sent, hence 3 even though one of them is reported as not
// on the portal.
TEST_F(DupRun, TestFillAppliesNothingAndReportsItemsNotOnThePortal) {
  page.skipped = {"Custom Office"};
  loadJob({row("45"), row("46")});
  ASSERT_TRUE(run("dupTest"));
  SheetJob after = job();
  EXPECT_EQ(page.saves, 0);
  EXPECT_EQ(SheetJob::at(after.St, 0), RowState::none);
  EXPECT_EQ(SheetJob::at(after.Msg, 0),
            "Test fill finished — 3 fields filled, NOT saved. Check the portal · not on portal: Custom Office");
  EXPECT_EQ(page.lastFillArgs()["mark"], true);
  EXPECT_EQ(after.Idx, 0);
}

TEST_F(DupRun, StopDuringTheFillAndAnExpiredSessionLeaveTheRowPending) {
  loadJob({row("45"), row("46")});
  // The fill itself still finishes and is answered; the run notices the stop at its last check
  // before the press.
  page.duringFill = [&] { app.call("stop", json::object()); };
  ASSERT_TRUE(run("dupStart"));
  EXPECT_EQ(SheetJob::at(job().Msg, 0), "Stopped (before Apply)");
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::pending);
  EXPECT_EQ(testing::snapshot(app)["run"]["end"], "stopped");

  page.duringFill = nullptr;
  // Changes only what navigation leads to. The page known when the run starts is still the
  // Duplicate Reporting page, so the expired session is met at the row and not at the start.
  page.loginOnNavigate = true;
  ASSERT_TRUE(run("dupStart"));
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::pending);
  EXPECT_EQ(SheetJob::at(job().Msg, 0),
            "Portal session expired — log in on the portal, then press Start to continue from this row");
  EXPECT_EQ(job().Idx, 0);
  EXPECT_EQ(page.saves, 0);
  json record = testing::snapshot(app)["run"];
  EXPECT_EQ((json{record["rows"], record["done"], record["end"]}), (json{2, 0, "sessionExpired"}));
}

TEST_F(DupRun, RefusalsAndRunsThatDoNotStart) {
  // Without a job the command itself returns the error. In the two cases below the command
  // succeeds, and the refusal is found in the log.
  EXPECT_EQ(app.call("dupStart", json::object()).error(), "Load an Excel file first");
  loadJob({row("45")});
  page.report(kLogin, false, true);
  ASSERT_TRUE(run("dupStart"));
  EXPECT_EQ(logged().back(), "error Log in to the portal, then run again");
  {
    std::lock_guard lock(dup.mu);
    // With the remembered address gone and a page reported next that is neither the form nor the
    // login page, the run has nowhere to navigate.
    dup.pageURL.clear();
  }
  page.report(kDupPage + "0", false, false);
  ASSERT_TRUE(run("dupStart"));
  EXPECT_EQ(logged().back(), "error Open Export → Duplicate Reporting on the portal once, then run again");
  EXPECT_EQ(page.fills, 0);
}

}  // namespace
}  // namespace formiqa
