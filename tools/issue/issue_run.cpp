#include "tools/issue/issue_run.h"

#include "app/failure_evidence.h"
#include "app/job_support.h"
#include "app/portal_address.h"
#include "tools/issue/exp_number.h"  // extractExp: EXP numbers are read alike by every tool
#include "tools/issue/issue_job.h"
#include "tools/issue/issue_files.h"
#include "tools/issue/issue_text.h"
#include "tools/issue/issue_tool.h"

#include <cmath>

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kNoLimit = 1'000'000'000;
constexpr size_t kErrorTextKept = 300;
constexpr int kAttemptsPerRow = 3;
constexpr int64_t kInvoiceCol = 9;

constexpr const char* kSessionExpired =
    "Portal session expired — log in on the portal, then press Start to continue from this row";
constexpr const char* kPageChangedWhileFilling = "Page changed while filling";
constexpr const char* kCreatePressed = "Create was pressed; the outcome was not seen — check the portal";
constexpr const char* kNotSaved = "Not created — the job could not be saved";
constexpr const char* kUnverifiedSkipped =
    "its Create was pressed before and the outcome was not seen — check the portal; if no EXP was created for it, "
    "press “Not created — run again” on the row";

struct RowOutcome {
  std::string status;  // "done", "failed", "unverified", "pending", "retry" or "test"
  std::string msg;
  std::string exp;
};

RowOutcome outcome(std::string status, std::string msg) { return {std::move(status), std::move(msg), ""}; }

bool showsLoginOnly(const PageInfo& page) { return page.IsLogin && !page.HasForm; }

// Watches the page after Create until the new EXP number or the deadline.
RowOutcome readOutcome(App& app, const FillerCfg& cfg, const std::string& oldText, int64_t createSeq) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cfg.ResultWait);
  std::string lastError;
  while (std::chrono::steady_clock::now() < deadline) {
    pauseFully(600ms);
    PageInfo page;
    std::string alert;
    {
      std::lock_guard lock(app.mu);
      page = app.page;
      alert = app.lastAlert;
    }
    bool newPage = page.Seq > createSeq;
    if (newPage && showsLoginOnly(page)) break;
    auto answer = app.runStep("poll", json::object(), 8s);
    if (!answer) continue;
    json poll = parseAnswer(*answer);
    if (!poll.is_object()) continue;
    std::string ready = poll.value("ready", "");
    if (ready != "complete" && newPage) continue;
    std::string text = poll.value("text", "");
    std::string exp = extractExp(text + " " + alert, oldText);
    if (!exp.empty()) return {"done", "", exp};
    std::string alertText = trimSpace(alert);
    lastError = !alertText.empty() ? alertText : poll.value("err", "");
  }
  // Create was pressed and no outcome seen: the row may exist on the portal.
  if (app.stopped()) return outcome("unverified", "Stopped — the row may have been created, check the portal");
  if (!lastError.empty()) return outcome("failed", "No EXP No after Create: " + firstChars(lastError, kErrorTextKept));
  return outcome("unverified", "No error but no EXP No seen — check the portal");
}

// Saved before Create is pressed, so a run cut off before it reads the outcome leaves the row
// unverified, never empty: no later run presses Create for it again on its own.
std::expected<void, std::string> markCreatePressed(IssueTool& issue, int64_t index) {
  {
    std::lock_guard lock(issue.mu);
    issue.job->St[index] = "unverified";
    issue.job->Msg[index] = kCreatePressed;
  }
  return saveJob(issue);
}

// Opens the form afresh, fills it, presses Create and reads what the portal answered.
RowOutcome issueRow(IssueTool& issue, int64_t index, const std::vector<std::string>& cells) {
  App& app = issue.app;
  FillerCfg cfg;
  std::string formURL;
  {
    std::lock_guard lock(issue.mu);
    cfg = issue.cfg;
    formURL = portalAddressOnly(issue.formURL);
  }
  int64_t before = app.curSeq();
  app.b.Eval("try{sessionStorage.setItem('formiqa_auto','1')}catch(e){}");
  app.b.Navigate(formURL);
  auto [arrived, page] = app.waitPage(before, 45s, [](const PageInfo& p) {
    return p.HasForm || p.IsLogin || (p.Portal && p.URL.find(":419:") == std::string::npos);
  });
  if (!arrived) return outcome("failed", "EXP Issue form did not open (timeout)");
  if (showsLoginOnly(page)) {
    app.noteRunEnd(RunEnd::sessionExpired);
    std::lock_guard lock(app.mu);
    app.stop = true;
    return outcome("pending", kSessionExpired);
  }
  if (!page.HasForm) {
    pauseFully(1500ms);
    auto found = app.runStep("hasForm", {{"label", cfg.ContractLabel}}, 10s);
    if (!found || parseAnswer(*found) != json(true)) return outcome("failed", "EXP Issue form not found");
  }
  if (app.stopped()) return outcome("pending", "Stopped");

  bool testRun;
  {
    std::lock_guard lock(app.mu);
    testRun = app.testRun;
  }
  json fillArgs = {{"row", cells}, {"cfg", toJSON(cfg)}, {"mark", testRun}};
  auto filled = app.runStep("fill", fillArgs, std::chrono::milliseconds(cfg.ContractWait) + 30s);
  if (!filled && filled.error() == kPageChanged) return outcome("retry", kPageChangedWhileFilling);
  if (!filled) return outcome("failed", "Could not fill: " + filled.error());
  json fill = parseAnswer(*filled);
  std::string issues;
  if (fill.is_object() && fill.contains("issues") && fill["issues"].is_array()) {
    for (const json& issue : fill["issues"]) {
      if (!issues.empty()) issues += ", ";
      issues += issue.is_string() ? issue.get<std::string>() : issue.dump();
    }
  }
  if (!issues.empty()) return outcome("failed", "Not created. Check: " + issues);
  if (testRun) return outcome("test", "Test fill finished — form NOT created, check the portal");
  if (app.stopped()) return outcome("pending", "Stopped (before Create)");
  std::string oldText = fill.is_object() ? fill.value("oldText", "") : "";

  if (!markCreatePressed(issue, index)) return outcome("pending", kNotSaved);
  int64_t createSeq;
  {
    std::lock_guard lock(app.mu);
    app.lastAlert.clear();
    createSeq = app.page.Seq;
  }
  auto clicked = app.runStep("create", {{"label", cfg.CreateLabel}}, 15s);
  if (!clicked && clicked.error() != kPageChanged) return outcome("failed", "Could not click Create: " + clicked.error());
  if (clicked) {
    json answer = parseAnswer(*clicked);
    if (answer != json(true)) return outcome("failed", answer.is_string() ? answer.get<std::string>() : *clicked);
  }
  return readOutcome(app, cfg, oldText, createSeq);
}

// Attempts a row up to three times while the page keeps changing under the fill.
RowOutcome attemptRow(IssueTool& issue, int64_t index, const std::vector<std::string>& cells) {
  App& app = issue.app;
  int64_t rowNumber = index + 1;
  RowOutcome result = issueRow(issue, index, cells);
  for (int attempts = 1; result.status == "retry" && attempts < kAttemptsPerRow && !app.stopped(); ++attempts) {
    app.log("warn", "Row %d: %s — retrying", rowNumber, result.msg);
    pauseFully(1500ms);
    result = issueRow(issue, index, cells);
  }
  if (result.status == "retry") result.status = "failed";
  return result;
}

// Saves the new EXP's PDF and notes it on the row. False when the portal session has ended.
bool saveRowPdf(IssueTool& issue, int64_t index, const std::vector<std::string>& cells, const std::string& exp) {
  FillerCfg cfg;
  {
    std::lock_guard lock(issue.mu);
    cfg = issue.cfg;
  }
  CreatedExpPdf pdf = issue.savePdf(cfg, exp, cellAt(cells, kInvoiceCol));
  {
    std::lock_guard lock(issue.mu);
    if (issue.job) issue.job->Pdf[index] = pdf.rowText;
  }
  return pdf.sessionLasts;
}

void logOutcome(App& app, int64_t rowNumber, const RowOutcome& result) {
  if (result.status == "done")
    app.log("ok", "✔ Row %d → EXP No %s", rowNumber, result.exp);
  else if (result.status == "unverified")
    app.log("warn", "Row %d: %s — moving to the next row", rowNumber, result.msg);
  else
    app.log("error", "✖ Row %d: %s — moving to the next row", rowNumber, result.msg);
}

// Saves the job after a step of the run; false, with the reason in the log, when the run must stop.
bool savedForTheRun(IssueTool& issue) {
  auto saved = saveJob(issue);
  if (!saved) issue.app.log("error", "%s", runStoppedBySave(saved.error()));
  return saved.has_value();
}

// Works through the job's rows from its current row; `count` rows at most. A row whose Create
// was pressed without its outcome seen is left to the clerk. False when the run stopped because
// the job could not be saved.
bool runRows(IssueTool& issue, int64_t count) {
  App& app = issue.app;
  int64_t worked = 0;
  int64_t created = 0;
  {
    std::lock_guard lock(issue.mu);
    if (issue.job) app.setRunRows(rowsToIssue(*issue.job, count));
  }
  while (!app.stopped() && worked < count) {
    int64_t index;
    bool lastRow;
    std::vector<std::string> cells;
    std::string exp, status, source;
    int64_t contractCol;
    {
      std::lock_guard lock(issue.mu);
      if (!issue.job || issue.job->Idx >= static_cast<int64_t>(issue.job->Rows.size())) break;
      index = issue.job->Idx;
      lastRow = index + 1 == static_cast<int64_t>(issue.job->Rows.size());
      cells = issue.job->Rows[index];
      exp = IssueJob::at(issue.job->Res, index);
      status = IssueJob::at(issue.job->St, index);
      source = issue.job->Src;
      contractCol = issue.cfg.ContractCol;
    }
    int64_t rowNumber = index + 1;
    if (!exp.empty() || status == "unverified") {
      if (!exp.empty())
        app.log("info", "Row %d already done (%s), skipped", rowNumber, exp);
      else
        app.log("warn", "Row %d (%s) skipped: %s", rowNumber, cellAt(cells, contractCol), kUnverifiedSkipped);
      if (exp.empty()) app.countRow(RunRowOutcome::skipped);
      if (lastRow) break;
      std::lock_guard lock(issue.mu);
      if (issue.job) issue.job->Idx = index + 1;
      continue;
    }
    {
      std::lock_guard lock(issue.mu);
      issue.job->St[index] = "running";
      issue.job->Msg[index] = "";
    }
    app.push();
    app.log("info", "Row %d (%s)…", rowNumber, cellAt(cells, contractCol));

    RowOutcome result = attemptRow(issue, index, cells);
    if (result.status == "test") {
      {
        std::lock_guard lock(issue.mu);
        issue.job->St[index] = "";
        issue.job->Msg[index] = result.msg;
      }
      app.log("ok", "Row %d: %s", rowNumber, result.msg);
      break;
    }
    {
      std::lock_guard lock(issue.mu);
      issue.job->St[index] = result.status;
      issue.job->Msg[index] = result.msg;
      if (result.status == "done") issue.job->Res[index] = result.exp;
    }
    if (!savedForTheRun(issue)) return false;
    if (result.status == "pending") {
      app.log("warn", "Row %d: %s", rowNumber, result.msg);
      break;
    }
    logOutcome(app, rowNumber, result);
    app.countRow(runRowOutcome(result.status));
    if (result.status == "failed" || result.status == "unverified")
      saveFailureEvidence(app, resultCSVPath(source), rowNumber);
    if (result.status == "done") ++created;

    bool pdf;
    {
      std::lock_guard lock(issue.mu);
      pdf = issue.job->Opt && issue.job->Opt->contains("pdf") && issue.job->Opt->at("pdf");
    }
    if (pdf && result.status == "done") {
      bool sessionLasts = saveRowPdf(issue, index, cells, result.exp);
      if (!savedForTheRun(issue)) return false;
      if (!sessionLasts) {
        app.noteRunEnd(RunEnd::sessionExpired);
        break;
      }
    }

    {
      std::lock_guard lock(issue.mu);
      if (lastRow) break;
      issue.job->Idx = index + 1;
    }
    ++worked;
    if (worked < count) {
      int64_t gap;
      {
        std::lock_guard lock(issue.mu);
        gap = issue.cfg.RowGap;
      }
      app.sleep(gap);
    }
  }

  int64_t withExp = 0;
  int64_t rows = 0;
  {
    std::lock_guard lock(issue.mu);
    if (issue.job) {
      rows = static_cast<int64_t>(issue.job->Rows.size());
      for (int64_t i = 0; i < rows; ++i) withExp += IssueJob::at(issue.job->Res, i).empty() ? 0 : 1;
    }
  }
  app.log("ok", "Finished: %d EXP created this run. Total %d/%d. Results saved in the Results folder.", created,
          withExp, rows);
  return true;
}

// The run on its background task: checks the portal, works the rows, saves and ends the job.
void issueLoop(IssueTool& issue, int64_t count) {
  App& app = issue.app;
  issue.applyFillerConfig();
  PageInfo page;
  bool haveForm;
  int64_t startRow = 0;
  {
    std::lock_guard lock(app.mu);
    page = app.page;
  }
  {
    std::lock_guard lock(issue.mu);
    haveForm = !portalAddressOnly(issue.formURL).empty();
    if (issue.job) startRow = issue.job->Idx + 1;
  }
  if (page.Portal && page.IsLogin) {
    app.log("error", "Log in to the portal, then run again");
  } else if (!haveForm) {
    app.log("error", "Open Transaction → EXP Issue on the portal once, then run again");
  } else {
    app.log("info", "Run started from row %d", startRow);
    if (!runRows(issue, count)) {
      app.noteRunEnd(RunEnd::failed);
      app.end();
      return;
    }
  }
  if (auto saved = saveJob(issue); !saved) app.log("error", "%s", saved.error());
  app.end();
}

Result<json> startIssue(IssueTool& issue, int64_t count, bool testRun) {
  App& app = issue.app;
  {
    std::lock_guard lock(issue.mu);
    if (!issue.job) return std::unexpected("Load an Excel file first");
  }
  if (auto claimed = app.begin("issue"); !claimed) return std::unexpected(claimed.error());
  if (testRun) {
    std::lock_guard lock(app.mu);
    app.testRun = true;
  }
  app.startTask([&issue, count] { issueLoop(issue, count); });
  return true;
}

// Missing, non-numeric, zero or negative: no limit. Fractions are cut.
int64_t rowLimit(const Args& args) {
  double count = std::trunc(num(args, "count"));
  if (!(count >= 1) || count >= static_cast<double>(kNoLimit)) return kNoLimit;
  return static_cast<int64_t>(count);
}

Result<json> issueStart(IssueTool& issue, const Args& args) { return startIssue(issue, rowLimit(args), false); }

Result<json> issueTest(IssueTool& issue, const Args&) { return startIssue(issue, 1, true); }

}  // namespace

void addIssueRunCommands(IssueTool& issue) {
  issue.addCommand("issueStart", issueStart);
  issue.addCommand("issueTest", issueTest);
}

}  // namespace formiqa
