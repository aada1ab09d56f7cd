/*
 * Registers two commands that describe the EXP Issue work as a set of callbacks and hand it to the
 * shared sheet runner. Through these callbacks a row is passed over or attempted, and a created
 * EXP may get its PDF. An attempt opens the form, fills it, marks the press as made, presses
 * Create and polls the page for a new number. The mark divides the outcomes: before it a row can
 * safely be tried again, after it an unclear end is unverified. The job and the configuration are
 * shared under issue.mu, which is held briefly and not across waits on the portal.
 */
#include "tools/issue/issue_run.h"

#include "app/job_support.h"
#include "app/portal_address.h"
#include "tools/sheet/exp_number.h"  // extractExp: EXP numbers are read alike by every tool
#include "tools/issue/issue_files.h"
#include "tools/issue/issue_form_check.h"
#include "tools/issue/issue_tool.h"
#include "tools/sheet/ledger_marks.h"
#include "tools/sheet/portal_answer.h"
#include "tools/sheet/portal_waits.h"
#include "tools/sheet/sheet_job.h"
#include "tools/sheet/sheet_run.h"
#include "tools/sheet/sheet_text.h"

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr size_t kErrorTextKept = 300;

constexpr const char* kPageChangedWhileFilling = "Page changed while filling";
constexpr const char* kCreatePressed = "Create was pressed; the outcome was not seen — check the portal";
constexpr const char* kHeldSkipped =
    "it repeats an earlier row's contract and invoice — press “Create this row too” on the row if it is a shipment "
    "of its own";
constexpr const char* kUnverifiedSkipped =
    "its Create was pressed before and the outcome was not seen — check the portal; if no EXP was created for it, "
    "press “Not created — run again” on the row";

// A page that shows a login but also has the form counts as the form.
bool showsLoginOnly(const PageInfo& page) { return page.IsLogin && !page.HasForm; }

// What the form held before Create: its text, whose EXP numbers are not the new one, and its
// message boxes, which are no answer to Create (a notice on every page, an earlier success).
struct FormBefore {
  std::string text;
  json messages;
};

// Watches the page after Create until the new EXP number or the deadline. Only what came with the
// press is the portal's answer: a refusal (an alert, a new error box) fails the row; anything less
// leaves it unverified, since the EXP may have been made.
RowOutcome readOutcome(App& app, const FillerCfg& cfg, const FormBefore& before, int64_t createSeq) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cfg.ResultWait);
  std::string lastError, lastSuccess;
  // Each round that gets a readable answer replaces lastError and lastSuccess, so the last such
  // look decides, not the first message seen.
  while (std::chrono::steady_clock::now() < deadline) {
    pauseBeforeLook(app, fixedWaits(cfg.WaitMode), createSeq);
    auto [page, alert] = app.pageAndAlert();
    // A higher sequence number means that the page was replaced after the press.
    bool newPage = page.Seq > createSeq;
    // The session ended after the press, so no more can be learned; the row is judged below by
    // what earlier rounds saw.
    if (newPage && showsLoginOnly(page)) break;
    auto answer = app.runStep("poll", json::object(), 8s);
    // A look that fails, for instance because the page is changing, is tried again until the
    // deadline.
    if (!answer) continue;
    json poll = parseAnswer(*answer);
    // While the clicked page still has its request in flight, its messages are not yet the answer.
    if (!poll.is_object() || leavingPage(poll)) continue;
    std::string ready = poll.value("ready", "");
    // A new page that is still loading may lack its message, so it is read in a later round.
    if (ready != "complete" && newPage) continue;
    std::string text = poll.value("text", "");
    // The number may come in the alert instead of the page, so both are searched.
    std::string exp = extractExp(text + " " + alert, before.text);
    if (!exp.empty()) return {RowStatus::done, "", exp};
    std::string alertText = trimSpace(alert);
    PortalAnswer said = newMessages(poll.value("messages", json()), before.messages);
    lastError = !alertText.empty() ? alertText : said.errorText();
    lastSuccess = said.successText();
  }
  // Create was pressed and no outcome seen: the row may exist on the portal.
  if (app.stopped()) return {RowStatus::unverified, "Stopped — the row may have been created, check the portal"};
  // An error outranks a success message, and an alert has already outranked the error boxes.
  if (!lastError.empty())
    return {RowStatus::failed, "No EXP No after Create: " + firstChars(lastError, kErrorTextKept)};
  if (!lastSuccess.empty())
    return {RowStatus::unverified,
            "No EXP No in the portal's answer: " + firstChars(lastSuccess, kErrorTextKept) + " — check the portal"};
  return {RowStatus::unverified, "No error but no EXP No seen — check the portal"};
}

// Opens the form afresh, fills it, presses Create and reads what the portal answered.
RowOutcome issueRow(IssueTool& issue, const std::vector<std::string>& cells, SubmissionPress& press) {
  App& app = issue.app;
  FillerCfg cfg;
  std::string formURL;
  {
    // Both values are copied under the lock, which is then free during the long waits below.
    std::lock_guard lock(issue.mu);
    cfg = issue.cfg;
    formURL = portalAddressOnly(issue.formURL);
  }
  // Taken before navigating, so that the wait can tell the page that arrives from the one already
  // shown.
  int64_t before = app.curSeq();
  app.b.navigate(formURL);
  // An address with “:419:” but no form yet keeps the wait going. A portal page at another address
  // ends it, so the row need not use up the 45 seconds.
  auto [arrived, page] = app.waitPage(before, 45s, [](const PageInfo& p) {
    return p.HasForm || p.IsLogin || (p.Portal && p.URL.find(":419:") == std::string::npos);
  });
  if (!arrived) return {RowStatus::failed, "EXP Issue form did not open (timeout)"};
  if (showsLoginOnly(page)) return sessionExpiredAtRow(app);
  if (!page.HasForm) {
    // The page report saw no form, so the contract label is looked for on the page itself for a
    // short while before giving up.
    bool found = lookWithin(fixedWaits(cfg.WaitMode), 1500ms, [&] {
      auto answer = app.runStep("hasForm", {{"label", cfg.ContractLabel}}, 10s);
      return answer && parseAnswer(*answer) == json(true);
    });
    if (!found) return {RowStatus::failed, "EXP Issue form not found"};
  }
  if (app.stopped()) return {RowStatus::pending, "Stopped"};

  bool testRun = app.isTestRun();
  json fillArgs = {{"row", cells}, {"cfg", toJSON(cfg)}, {"mark", testRun}};
  // The step's limit grows with the configured contract wait: 1 ms gives 30.001 s in all.
  auto filled = app.runStep("fill", fillArgs, std::chrono::milliseconds(cfg.ContractWait) + 30s);
  // Nothing has been pressed yet, so filling again cannot create a second EXP.
  if (!filled && filled.error().kind == StepFailure::Kind::pageChanged)
    return {RowStatus::retry, kPageChangedWhileFilling};
  if (!filled) return {RowStatus::failed, "Could not fill: " + filled.error().text};
  json fill = parseAnswer(*filled);
  std::string issues;
  if (fill.is_object() && fill.contains("issues") && fill["issues"].is_array()) {
    for (const json& issue : fill["issues"]) {
      if (!issues.empty()) issues += ", ";
      // An issue that is not a string is shown as its JSON text, so it still keeps the row from
      // Create.
      issues += issue.is_string() ? issue.get<std::string>() : issue.dump();
    }
  }
  if (!issues.empty()) return {RowStatus::failed, "Not created. Check: " + issues};
  // A test run leaves here, before the press is marked, so its row is not taken for one that may
  // exist.
  if (testRun) return {RowStatus::test, "Test fill finished — form NOT created, check the portal"};
  // The last place where Stop can leave the row pending; after the mark it has to be unverified.
  if (app.stopped()) return {RowStatus::pending, "Stopped (before Create)"};
  FormBefore form;
  if (fill.is_object()) form = {fill.value("oldText", ""), fill.value("messages", json())};

  // The mark must come before the press. If the program ends in between, the saved job says that
  // the outcome is unknown, and if the mark cannot be saved, Create is not pressed.
  if (auto marked = press.mark(); !marked) return {RowStatus::pending, "Not created — " + marked.error()};
  // Stays in scope until readOutcome has returned, so it covers the polling as well as the click.
  PortalDialogsAnswered answered(app);
  // Taken before the click; a page that arrived quickly would otherwise not count as new.
  int64_t createSeq = app.pageBeforePress();
  auto clicked = app.runStep("create", {{"label", cfg.CreateLabel}}, 15s);
  // Only an error that rules out a press fails the row here. With any other the button may have
  // been pressed, so the page is watched as after a normal click.
  if (!clicked && !mayHavePressed(clicked.error()))
    return {RowStatus::failed, "Could not click Create: " + clicked.error().text};
  if (clicked) {
    json answer = parseAnswer(*clicked);
    // The step answers true or a text saying why it did not press, such as “Create button not
    // found.”, and that text becomes the row's message.
    if (answer != json(true)) return {RowStatus::failed, answer.is_string() ? answer.get<std::string>() : *clicked};
  }
  return readOutcome(app, cfg, form, createSeq);
}

// Saves the new EXP's PDF and notes it on the row. False when the portal session has ended.
bool saveRowPdf(IssueTool& issue, int64_t index, const std::vector<std::string>& cells, const std::string& exp) {
  FillerCfg cfg;
  {
    std::lock_guard lock(issue.mu);
    cfg = issue.cfg;
  }
  // Called without the lock, since it may wait on the portal; the job is therefore checked again
  // before the note is written.
  CreatedExpPdf pdf = issue.savePdf(cfg.Pdf, exp, cellAt(cells, kInvoiceCol));
  {
    std::lock_guard lock(issue.mu);
    if (issue.job) issue.job->Pdf[index] = pdf.rowText;
  }
  return pdf.sessionLasts;
}

void logOutcome(App& app, int64_t rowNumber, const RowOutcome& result) {
  if (result.status == RowStatus::done)
    app.log("ok", "✔ Row %d → EXP No %s", rowNumber, result.result);
  else if (result.status == RowStatus::unverified)
    app.log("warn", "Row %d: %s — moving to the next row", rowNumber, result.msg);
  else
    app.log("error", "✖ Row %d: %s — moving to the next row", rowNumber, result.msg);
}

std::string contractOf(IssueTool& issue, const SheetRow& row) {
  std::lock_guard lock(issue.mu);
  return cellAt(row.cells, issue.cfg.ContractCol);
}

// The EXP Issue run: a row already with its EXP is passed over, and so is a row whose Create was
// pressed without its outcome seen, which is left to the clerk. The row limit counts every row worked.
SheetRunParts issueRun(IssueTool& issue) {
  // The callbacks hold issue by reference, so it must outlive the run.
  App& app = issue.app;
  return {
      .app = app,
      .mu = issue.mu,
      .job = issue.job,
      .ledger = issue.ledger,
      .kind = "issue",
      .startedLine = "Run started from row %d",
      .openPageFirst = "Open Transaction → EXP Issue on the portal once, then run again",
      .prepare = [&issue] { issue.applyFillerConfig(); },
      .pageAddress =
          [&issue] {
            std::lock_guard lock(issue.mu);
            return issue.formURL;
          },
      .checkForm = [&issue] { return checkIssueForm(issue); },
      .save = [&issue](SaveMoment moment) { return saveJob(issue, moment); },
      .rowsToWork = rowsToIssue,
      .passOver =
          [&issue](const SheetRow& row) {
            // A row with its number is passed over without being counted, whatever its status
            // says.
            if (!row.result.empty()) {
              issue.app.log("info", "Row %d already done (%s), skipped", row.number, row.result);
              return true;
            }
            bool unverified = row.status == RowState::unverified;
            if (!unverified && row.status != RowState::held) return false;
            issue.app.log("warn", "Row %d (%s) skipped: %s", row.number, contractOf(issue, row),
                          unverified ? kUnverifiedSkipped : kHeldSkipped);
            // Unlike a finished row, an unverified or held one goes into the run's count of
            // skipped rows.
            issue.app.countRow(RunRowOutcome::skipped);
            return true;
          },
      .announce = [&issue](const SheetRow& row) {
        issue.app.log("info", "Row %d (%s)…", row.number, contractOf(issue, row));
      },
      .identity =
          [&issue](const SheetRow& row) {
            std::lock_guard lock(issue.mu);
            return issueIdentity(issue.cfg, row.cells);
          },
      .pressedMessage = kCreatePressed,
      .attempt = [&issue](const SheetRow& row, SubmissionPress& press) { return issueRow(issue, row.cells, press); },
      .logEnd = [&app](const SheetRow& row, const RowOutcome& result) { logOutcome(app, row.number, result); },
      .resultFile = [](const SheetJob& job) { return jobResultPath(job, kIssueResultSuffix); },
      .afterDone =
          [&issue](const SheetRow& row, const RowOutcome& result) {
            // A job without options, or without the “pdf” option among them, saves no PDF.
            bool pdf;
            {
              std::lock_guard lock(issue.mu);
              pdf = issue.job->Opt && issue.job->Opt->contains("pdf") && issue.job->Opt->at("pdf");
            }
            if (!pdf) return AfterDone{};
            bool sessionLasts = saveRowPdf(issue, row.index, row.cells, result.result);
            if (!sessionLasts) issue.app.noteRunEnd(RunEnd::sessionExpired);
            // jobChanged is set even when the session has ended, as the row's PDF note was written
            // either way; goOn then ends the run.
            return AfterDone{.jobChanged = true, .goOn = sessionLasts};
          },
      .countsDoneRowsOnly = false,
      .rowGap =
          [&issue] {
            std::lock_guard lock(issue.mu);
            return issue.cfg.RowGap;
          },
      .logFinished =
          [&issue](int64_t created) {
            int64_t withExp = 0;
            int64_t rows = 0;
            {
              std::lock_guard lock(issue.mu);
              if (issue.job) {
                rows = static_cast<int64_t>(issue.job->Rows.size());
                // Counts numbers and not statuses, over the whole job: 3 rows done earlier and 2
                // created now, out of 6, read “Total 5/6”.
                for (int64_t i = 0; i < rows; ++i) withExp += SheetJob::at(issue.job->Res, i).empty() ? 0 : 1;
              }
            }
            issue.app.log("ok",
                          "Finished: %d EXP created this run. Total %d/%d. Results saved in the Results folder.",
                          created, withExp, rows);
          },
  };
}

Result<json> issueStart(IssueTool& issue, const Args& args) {
  return startSheetRun(issueRun(issue), rowLimit(args), false);
}

// A test works one row whatever the arguments say.
Result<json> issueTest(IssueTool& issue, const Args&) { return startSheetRun(issueRun(issue), 1, true); }

}  // namespace

void addIssueRunCommands(IssueTool& issue) {
  issue.addCommand("issueStart", issueStart);
  issue.addCommand("issueTest", issueTest);
}

}  // namespace formiqa
