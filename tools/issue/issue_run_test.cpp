// The EXP Issue run against a scripted portal page: row outcomes, skipping, limits, test runs,
// Stop and an expired session.
#include "tools/issue/issue_run.h"

#include "tools/issue/issue_run_fixture.h"

#include <algorithm>
#include <thread>

namespace formiqa {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::IssueRun;
using testing::kEarlierExp;
using testing::kForm;
using testing::kLogin;
using testing::ScriptedPage;
namespace fs = std::filesystem;

// The message of a row for which neither a number nor a new message was seen after Create.
const char* const kNotSeen = "No error but no EXP No seen — check the portal";
// It is marked as no success, so it would pass for the portal's error if the boxes from before
// Create were not left out.
const json kNotice = {{"text", "Notice: EXP Online will be unavailable on Friday 20:00–23:00."}, {"success", false}};

// Rows 1 to 3 have their numbers and do not use up the limit, so rows 4 and 5 are created and row
// 6 is left.
TEST_F(IssueRun, SkipsRowsWithAnExpNumberAndCreatesTheNextOnesUpToTheLimit) {
  loadJob(6);
  {
    std::lock_guard lock(issue.mu);
    for (int64_t i = 0; i < 3; ++i) issue.job->Res[i] = "0002859-00001" + std::to_string(i) + "-2026";
  }
  // A fractional count is cut down, not rounded: 2.9 allows two rows.
  ASSERT_TRUE(run("issueStart", {{"count", 2.9}}));

  SheetJob after = job();
  EXPECT_EQ(page.creates, 2);
  EXPECT_EQ(SheetJob::at(after.Res, 3), "0002859-000123-2026");  // the earlier number on the page is not taken
  EXPECT_EQ(SheetJob::at(after.St, 4), RowState::done);
  EXPECT_EQ(SheetJob::at(after.St, 5), RowState::none);
  // Zero-based: the run moved past row 5 and stands at row 6.
  EXPECT_EQ(after.Idx, 5);
  auto lines = logged();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.find("already done") != l.npos; }), 3);
  EXPECT_EQ(lines.front(), "info Run started from row 1");
  EXPECT_EQ(lines[1], "info Row 1 already done (0002859-000010-2026), skipped");
  EXPECT_EQ(lines[4], "info Row 4 (LC-4)…");
  EXPECT_EQ(lines[5], "ok ✔ Row 4 → EXP No 0002859-000123-2026");
  EXPECT_EQ(lines.back(), "ok Finished: 2 EXP created this run. Total 5/6. Results saved in the Results folder.");
  json run = testing::snapshot(app)["run"];
  EXPECT_EQ((json{run["rows"], run["done"], run["skipped"], run["end"]}), (json{2, 2, 0, "finished"}))
      << "rows with an EXP number are not among the run's rows";
  EXPECT_TRUE(fs::exists(dataDir() / "issue-job.json"));
}

// Each case changes only what it needs on the shared page, runs one row of two, and compares the
// row's state, its message and the number of create steps.
TEST_F(IssueRun, RowOutcomesAfterFillAndCreate) {
  struct Case {
    const char* name;
    std::function<void(ScriptedPage&)> setUp;
    const char* status;
    const char* msg;
    int creates;
  } cases[] = {
      {"fill issues", [](ScriptedPage& p) { p.fillAnswer = {{"issues", {"Contract No (empty)", "Unit (select-miss)"}}}; },
       "failed", "Not created. Check: Contract No (empty), Unit (select-miss)", 0},
      {"alert only", [](ScriptedPage& p) { p.alertOnCreate = "Contract is not valid"; p.textAfterCreate = kEarlierExp; },
       "failed", "No EXP No after Create: Contract is not valid", 1},
      {"number in the alert", [](ScriptedPage& p) { p.alertOnCreate = "EXP 0002859-000124-2026 issued"; p.textAfterCreate = kEarlierExp; },
       "done", "", 1},
      {"portal error", [](ScriptedPage& p) { p.textAfterCreate = kEarlierExp; p.errAfterCreate = "Invoice No must have some value"; },
       "failed", "No EXP No after Create: Invoice No must have some value", 1},
      {"no Create button", [](ScriptedPage& p) { p.createAnswer = "Create button not found."; },
       "failed", "Create button not found.", 1},
      {"nothing seen", [](ScriptedPage& p) { p.textAfterCreate = kEarlierExp; },
       "unverified", kNotSeen, 1},
      {"a notice on every page, no number after Create",
       [](ScriptedPage& p) { p.boxesOnEveryPage = json::array({kNotice}); p.textAfterCreate = kEarlierExp; },
       "unverified", kNotSeen, 1},
      {"a notice on every page and the portal's error",
       [](ScriptedPage& p) {
         // The notice stands on the form before Create and after it, so it cannot explain the
         // missing number.
         p.boxesOnEveryPage = json::array({kNotice});
         p.textAfterCreate = kEarlierExp;
         p.errAfterCreate = "Invoice No must have some value";
       },
       "failed", "No EXP No after Create: Invoice No must have some value", 1},
      {"an earlier Create's success message still on the form",
       [](ScriptedPage& p) {
         // The box and the page text carry the same old number, so neither the number nor the
         // success may be credited to this Create.
         p.boxesOnEveryPage = json::array({{{"text", "EXP No 0002859-000100-2026 created successfully."}, {"success", true}}});
         p.textAfterCreate = kEarlierExp;
       },
       "unverified", kNotSeen, 1},
      {"a success message without a number",
       [](ScriptedPage& p) { p.textAfterCreate = kEarlierExp; p.successAfterCreate = "Your request was processed."; },
       "unverified", "No EXP No in the portal's answer: Your request was processed. — check the portal", 1},
      {"an error read while the clicked page's request is in flight",
       [](ScriptedPage& p) {
         // Polls that report the page as leaving are passed over, so “Please wait” does not fail
         // the row and the time runs out as if nothing had been seen.
         p.textAfterCreate = kEarlierExp;
         p.errAfterCreate = "Please wait";
         p.leavingAfterCreate = true;
       },
       "unverified", kNotSeen, 1},
      {"the page's own error in the create step, before any press", [](ScriptedPage& p) { p.createError = "URI malformed"; },
       "failed", "Could not click Create: URI malformed", 1},
      {"page replaced under every fill", [](ScriptedPage& p) { p.fillPageChanges = 3; },
       "failed", "Page changed while filling", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one page, so everything that a case may change is set back first.
    page.fillAnswer = {{"issues", json::array()}, {"oldText", kEarlierExp}};
    page.createAnswer = true;
    page.createError = page.alertOnCreate = page.errAfterCreate = page.successAfterCreate = "";
    page.boxesOnEveryPage = json::array();
    page.leavingAfterCreate = false;
    page.textAfterCreate = kEarlierExp + " EXP No 0002859-000123-2026 created";
    page.fillPageChanges = 0;
    page.creates = 0;
    c.setUp(page);
    // With a second row in the job, Idx can be seen to move on from the first.
    loadJob(2);
    ASSERT_TRUE(run("issueStart", {{"count", 1}}));
    SheetJob after = job();
    EXPECT_EQ(rowStateText(SheetJob::at(after.St, 0)), c.status);
    EXPECT_EQ(SheetJob::at(after.Msg, 0), c.msg);
    // Counts the create steps that reached the page, not presses: “no Create button” counts 1
    // although nothing was pressed.
    EXPECT_EQ(page.creates, c.creates);
    EXPECT_EQ(after.Idx, 1);  // a failed row does not hold the run
  }
}

// Reads the saved job from inside the create step, which is the state a restart would find if the
// program ended at the press.
TEST_F(IssueRun, TheRowIsSavedUnverifiedBeforeCreateIsPressed) {
  loadJob(2);
  std::optional<SheetJob> savedAtCreate;
  // The page runs this before it answers the step, so the outcome cannot have been saved yet.
  page.duringCreate = [&] { savedAtCreate = loadSavedIssueJob(); };
  ASSERT_TRUE(run("issueStart", {{"count", 1}}));
  ASSERT_TRUE(savedAtCreate);
  EXPECT_EQ(SheetJob::at(savedAtCreate->St, 0), RowState::unverified);
  EXPECT_EQ(SheetJob::at(savedAtCreate->Msg, 0), "Create was pressed; the outcome was not seen — check the portal");
  EXPECT_EQ(SheetJob::at(loadSavedIssueJob()->St, 0), RowState::done);  // the outcome read replaces it
}

// Row 1 is passed over until issueRelease clears its state; only then does a run press Create for
// it.
TEST_F(IssueRun, AnUnverifiedRowIsSkippedUntilTheClerkSaysItWasNotCreated) {
  loadJob(3);
  {
    std::lock_guard lock(issue.mu);
    issue.job->St[0] = RowState::unverified;
    issue.job->Msg[0] = "No error but no EXP No seen — check the portal";
  }
  ASSERT_TRUE(run("issueStart", {{"count", 1}}));
  // The skipped row did not use up the limit of one: row 2 was still created.
  EXPECT_EQ(page.creates, 1);
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::unverified);
  json record = testing::snapshot(app)["run"];
  // The run's rows include the skipped one: one done and one skipped make two.
  EXPECT_EQ((json{record["rows"], record["done"], record["skipped"]}), (json{2, 1, 1}));
  EXPECT_EQ(SheetJob::at(job().St, 1), RowState::done);
  EXPECT_EQ(logged()[1],
            "warn Row 1 (LC-1) skipped: its Create was pressed before and the outcome was not seen — check the portal; "
            "if no EXP was created for it, press “Not created — run again” on the row");

  // The index is zero-based and the message is not: 1 is row 2, which is done and so has nothing
  // to release, and 7 lies beyond the three rows.
  EXPECT_EQ(app.call("issueRelease", {{"i", 1}}).error(), "Row 2 is not waiting for a check on the portal");
  EXPECT_EQ(app.call("issueRelease", {{"i", 7}}).error(), "Row not found");
  ASSERT_TRUE(app.call("issueRelease", {{"i", 0}}));
  SheetJob released = *loadSavedIssueJob();
  EXPECT_EQ(SheetJob::at(released.St, 0), RowState::none);
  EXPECT_EQ(SheetJob::at(released.Msg, 0), "");
  EXPECT_EQ(released.Idx, 0);  // the next run starts at it

  ASSERT_TRUE(run("issueStart", {{"count", 1}}));
  // One Create for row 2 in the first run and one for row 1 after its release.
  EXPECT_EQ(page.creates, 2);
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::done);
}

// Stop comes after the mark, so the row may exist on the portal and must not go back to pending.
TEST_F(IssueRun, StopWhileTheOutcomeIsAwaitedLeavesTheRowUnverified) {
  page.textAfterCreate = kEarlierExp;  // no new number shows
  page.duringCreate = [&] { app.call("stop", json::object()); };
  loadJob(1);
  ASSERT_TRUE(run("issueStart"));
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::unverified);
  EXPECT_EQ(SheetJob::at(job().Msg, 0), "Stopped — the row may have been created, check the portal");

  page.duringCreate = nullptr;
  // The second start passes the unverified row over, so the count of creates stays at 1.
  ASSERT_TRUE(run("issueStart"));
  EXPECT_EQ(page.creates, 1);
}

// A row that fails after Create leaves a screenshot and a text file named after the workbook and
// the row number, and the log says where they are.
TEST_F(IssueRun, AFailedRowLeavesAPictureAndThePageTextBesideTheResults) {
  bridge.screenshot = "\x89PNG picture";
  page.textAfterCreate = kEarlierExp + " Contract is closed";
  page.errAfterCreate = "Invoice No must have some value";
  // Starts at index 1, hence “row2” in the file names.
  loadJob(2, 1);
  ASSERT_TRUE(run("issueStart", {{"count", 1}}));
  EXPECT_EQ(SheetJob::at(job().Msg, 1), "No EXP No after Create: Invoice No must have some value");

  fs::path evidence = outDir() / "Results" / "evidence";
  EXPECT_EQ(testing::readFile(evidence / "book_with_EXP_No_row2.png"), "\x89PNG picture");
  std::string text = testing::readFile(evidence / "book_with_EXP_No_row2.txt");
  // The text file holds both the portal's message and the page's own text, so each is looked for.
  EXPECT_NE(text.find("Portal message: Invoice No must have some value"), std::string::npos) << text;
  EXPECT_NE(text.find("Contract is closed"), std::string::npos) << text;
  auto lines = logged();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "info Row 2: what the portal showed is saved in the Results folder: "
                      "evidence/book_with_EXP_No_row2.png and book_with_EXP_No_row2.txt"),
            lines.end());

  // A row that ends well leaves nothing.
  page.errAfterCreate = "";
  page.textAfterCreate = kEarlierExp + " EXP No 0002859-000123-2026 created";
  // A job of one row would write “row1” files, names that the failure above did not use.
  loadJob(1);
  ASSERT_TRUE(run("issueStart"));
  EXPECT_FALSE(fs::exists(evidence / "book_with_EXP_No_row1.png"));
  EXPECT_FALSE(fs::exists(evidence / "book_with_EXP_No_row1.txt"));
}

// With the PDF option on, each created EXP's PDF is asked for under the configuration in force and
// its outcome noted on the row; a session that ended there ends the run.
TEST_F(IssueRun, TheNewExpsPdfIsSavedAndAnEndedSessionEndsTheRun) {
  // Written after the tool was set up, so the requests below show that a run takes up the
  // configuration as it is when it starts.
  saveJSON("config.json", json{{"filler", {{"contract_wait", 1}, {"result_wait", 1300}, {"row_gap", 1},
                                           {"pdf_name", "{AD}-{SERIAL}.pdf"}}}});
  loadJob(3);
  {
    std::lock_guard lock(issue.mu);
    issue.job->Opt = std::map<std::string, bool>{{"pdf", true}};
  }
  // Two answers for three rows: the second ends the session, and a third request would fail the
  // test in the fixture.
  answerPdfs({{"2859-123.pdf", true}, {"Failed: Portal session expired — log in again", false}});
  ASSERT_TRUE(run("issueStart"));

  auto requests = pdfRequests();
  ASSERT_EQ(requests.size(), 2u);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].pdfName, "{AD}-{SERIAL}.pdf");
    // The scripted page gives the same number after each Create, so the invoice is what tells the
    // two requests apart.
    EXPECT_EQ(requests[i].exp, "0002859-000123-2026");
    EXPECT_EQ(requests[i].invoice, "INV-" + std::to_string(i + 1));
  }
  EXPECT_EQ(page.creates, 2);
  std::optional<SheetJob> saved = loadSavedIssueJob();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Pdf, (RowTexts{{0, "2859-123.pdf"}, {1, "Failed: Portal session expired — log in again"}}));
  // The EXP exists, so a failed PDF does not take the row's done state away.
  EXPECT_EQ(SheetJob::at(saved->St, 1), RowState::done);
  EXPECT_EQ(saved->Idx, 1) << "the run ended at the row whose PDF met the ended session";
}

// The row gets only a message. Its state stays empty and Idx stays at it, so a real run afterwards
// begins with the same row.
TEST_F(IssueRun, TestRunFillsOneRowWithMarksAndCreatesNothing) {
  loadJob(3);
  ASSERT_TRUE(run("issueTest"));
  SheetJob after = job();
  EXPECT_EQ(page.creates, 0);
  EXPECT_EQ(SheetJob::at(after.St, 0), RowState::none);
  EXPECT_EQ(SheetJob::at(after.Msg, 0), "Test fill finished — form NOT created, check the portal");
  EXPECT_EQ(after.Idx, 0);
  // The step as sent to the page is checked, since the mark argument is what sets a test fill
  // apart there.
  auto fills = bridge.texts("call", "\"fill\"");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_NE(fills[0].find("\"mark\":true"), std::string::npos);
  auto host = app.lockState();
  EXPECT_FALSE(host->testRun);  // cleared with the run
}

// Stop is seen after the fill and before the mark, so the row is known not to be created and the
// next start may work it again.
TEST_F(IssueRun, StopDuringFillLeavesTheRowPendingForTheNextStart) {
  loadJob(2);
  page.duringFill = [&] { app.call("stop", json::object()); };
  ASSERT_TRUE(run("issueStart"));
  SheetJob after = job();
  EXPECT_EQ(SheetJob::at(after.St, 0), RowState::pending);
  EXPECT_EQ(SheetJob::at(after.Msg, 0), "Stopped (before Create)");
  EXPECT_EQ(after.Idx, 0);
  EXPECT_EQ(page.creates, 0);

  page.duringFill = nullptr;
  ASSERT_TRUE(run("issueStart"));
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::done);
  // The stopped row and the one after it, as this start has no limit.
  EXPECT_EQ(page.creates, 2);
}

// The login page arrives in place of the form, so the run ends before filling and the row waits
// for the next start.
TEST_F(IssueRun, ExpiredSessionStopsTheRunAtThatRow) {
  loadJob(3, 1);
  page.loginOnNavigate = true;
  ASSERT_TRUE(run("issueStart"));
  SheetJob after = job();
  EXPECT_EQ(SheetJob::at(after.St, 1), RowState::pending);
  EXPECT_EQ(SheetJob::at(after.Msg, 1),
            "Portal session expired — log in on the portal, then press Start to continue from this row");
  EXPECT_EQ(after.Idx, 1);
  EXPECT_EQ(page.fills, 0);
  json run = testing::snapshot(app)["run"];
  // Starting at index 1 of three leaves two rows; the pending one counts neither as done nor as
  // failed.
  EXPECT_EQ((json{run["rows"], run["done"], run["failed"], run["end"]}), (json{2, 0, 0, "sessionExpired"}));
}

// The form check comes before the rows, so a missing field stops the run once instead of failing
// row after row.
TEST_F(IssueRun, AFieldMissingOnTheFormStopsTheRunBeforeAnyRow) {
  loadJob(3, 1);
  {
    std::lock_guard lock(issue.mu);
    // An earlier failure is planted on the current row to show that a refused run leaves its state
    // and message alone.
    issue.job->St[1] = RowState::failed;
    issue.job->Msg[1] = "Not created. Check: Unit (select-miss)";
  }
  SheetJob before = job();
  page.missingLabels = {"Invoice No"};
  ASSERT_TRUE(run("issueStart"));

  SheetJob after = job();
  EXPECT_EQ(page.fills, 0);
  EXPECT_EQ(page.creates, 0);
  EXPECT_EQ(after.Idx, 1);
  EXPECT_EQ(after.St, before.St) << "no row is failed, unverified or running";
  EXPECT_EQ(after.Msg, before.Msg);
  const std::string message =
      "The EXP Issue form has no field labelled “Invoice No” — the portal may have renamed it; change the field map "
      "(Settings)";
  // The only line in the log: the run was refused before its “Run started” line.
  EXPECT_EQ(logged(), std::vector<std::string>{"error " + message});
  json ran = testing::snapshot(app)["run"];
  EXPECT_EQ((json{ran["rows"], ran["done"], ran["failed"], ran["end"], ran["why"]}),
            (json{2, 0, 0, "formChanged", message}));

  // The field map as config.json says at the next start, without a restart; a test fill is no run.
  saveJSON("config.json", json{{"filler",
                                {{"contract_wait", 1},
                                 {"result_wait", 1300},
                                 {"row_gap", 1},
                                 {"field_map", {{{"col", 9}, {"label", "Invoice Number"}, {"type", "text"}}}}}}});
  page.missingLabels.clear();
  ASSERT_TRUE(run("issueStart", {{"count", 1}}));
  // The configured map takes the place of the built-in one, so one mapped field and the contract
  // box are looked for.
  EXPECT_EQ(page.checkedLabels(), (std::vector<std::string>{"Master LC/Contract No", "Invoice Number"}));
  EXPECT_EQ(page.creates, 1);
  EXPECT_EQ(SheetJob::at(job().St, 1), RowState::done);
  ASSERT_TRUE(run("issueTest"));
  // The refused run and the one after it each checked the form; the test fill did not.
  EXPECT_EQ(page.formChecks, 2);
  // One fill by the run and one by the test fill, as the refused run made none.
  EXPECT_EQ(page.fills, 2);
}

// A missing field is still a successful answer whose text says what is wrong; an error is kept for
// a check that could not be made.
TEST_F(IssueRun, CheckTheFormTellsWhatItFoundOrMissedAndWaitsForAnIdleTool) {
  page.missingLabels = {"Invoice No", "Unit"};
  auto missing = app.call("issueCheckForm", json::object());
  ASSERT_TRUE(missing.has_value());
  const std::string message =
      "The EXP Issue form has no fields labelled “Invoice No”, “Unit” — the portal may have renamed them; change the "
      "field map (Settings)";
  EXPECT_EQ(*missing, json(message));
  EXPECT_EQ(logged().back(), "error " + message);
  EXPECT_EQ(page.checkedLabels().size(), 23u) << "the contract box and the 22 fields of the built-in map";

  page.missingLabels.clear();
  // With nothing missing, the page reports all 23 labels as found.
  EXPECT_EQ(app.call("issueCheckForm", json::object()).value(),
            json("Form check: every field found (23 fields, Create)"));
  EXPECT_EQ(logged().back(), "ok Form check: every field found (23 fields, Create)");

  {
    auto host = app.lockState();
    // Any name in running means that the tools are busy; here it is set by hand, without starting
    // a job.
    host->running = "dup";
  }
  EXPECT_EQ(app.call("issueCheckForm", json::object()).error(), "Another job is running");
  {
    auto host = app.lockState();
    host->running.clear();
  }
  page.report(kForm + "0", false, false);  // another portal page; the form's address is not known
  {
    std::lock_guard lock(issue.mu);
    // The fixture's first page report had the address remembered, so it has to be cleared by hand.
    issue.formURL.clear();
  }
  EXPECT_EQ(app.call("issueCheckForm", json::object()).error(),
            "Open Transaction → EXP Issue on the portal once, then check the form again");
  // Only the first two calls reached the page; the two refused ones did not.
  EXPECT_EQ(page.formChecks, 2);
}

// Both refusals come back as the error of the call itself, with no run started.
TEST_F(IssueRun, RefusesWithoutAJobOrWhileAnotherRuns) {
  EXPECT_EQ(app.call("issueStart", json::object()).error(), "Load an Excel file first");
  loadJob(1);
  {
    auto host = app.lockState();
    host->running = "dl";
  }
  EXPECT_EQ(app.call("issueTest", json::object()).error(), "Another job is running");
}

// Here the command is accepted, and the reason for not going on appears only in the log.
TEST_F(IssueRun, WontStartOnTheLoginPageOrWithoutTheFormAddress) {
  loadJob(1);
  page.report(kLogin, false, true);
  ASSERT_TRUE(run("issueStart"));
  EXPECT_EQ(logged().back(), "error Log in to the portal, then run again");
  {
    std::lock_guard lock(issue.mu);
    // Cleared so that the login page is no longer what stops the second start, but the unknown
    // form address.
    issue.formURL.clear();
  }
  // A page that is neither the login nor the form, so the address stays unknown.
  page.report(kForm + "0", false, false);
  ASSERT_TRUE(run("issueStart"));
  EXPECT_EQ(logged().back(), "error Open Transaction → EXP Issue on the portal once, then run again");
  EXPECT_EQ(page.fills, 0);
}

}  // namespace
}  // namespace formiqa
