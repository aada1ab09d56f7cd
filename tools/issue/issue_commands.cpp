#include "tools/issue/issue_commands.h"

#include "app/log_file.h"
#include "tools/sheet/sheet_job.h"
#include "tools/issue/issue_rows.h"
#include "tools/issue/issue_files.h"
#include "tools/sheet/ledger_marks.h"

#include <algorithm>
#include <cmath>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kLoadWhileRunning = "Cannot load a new file while a job is running";

// The first row without an EXP number; the last row when every row has one.
int64_t firstRowToCreate(const SheetJob& job) {
  for (int64_t row = 0; row < static_cast<int64_t>(job.Rows.size()); ++row)
    if (SheetJob::at(job.Res, row).empty()) return row;
  return static_cast<int64_t>(job.Rows.size()) - 1;
}

Result<json> loadRows(IssueTool& issue, const Args& args) {
  FillerCfg cfg;
  {
    std::lock_guard lock(issue.mu);
    if (issue.app.runningJob() == "issue") return std::unexpected(kLoadWhileRunning);
    cfg = issue.cfg;
  }
  json rows = args.is_object() && args.contains("rows") ? args["rows"] : json(nullptr);
  std::string src = str(args, "src");
  auto built = buildIssueJob(rows, src, cfg.HeaderRows);
  if (!built) return std::unexpected(built.error());
  built->ResultFile = newResultFile(src, kIssueResultSuffix, isTrue(args, "pasted"), localTimestamp());
  // Rows submitted before, by any job, take the ledger's word: nothing is created twice.
  int64_t known = markIssueRows(*built, cfg, issue.ledger, true);
  built->Idx = firstRowToCreate(*built);
  size_t count = built->Rows.size();
  {
    // Checked again: a run that started meanwhile keeps its job.
    std::lock_guard lock(issue.mu);
    if (issue.app.runningJob() == "issue") return std::unexpected(kLoadWhileRunning);
    issue.job = std::move(*built);
  }
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  issue.app.log("info", "Loaded %d rows: %s", count, src);
  if (known > 0)
    issue.app.log("warn", "%d of them were created before, may have been, or repeat an earlier row: see their notes",
                  known);
  return true;
}

Result<json> issueClear(IssueTool& issue, const Args&) {
  {
    std::lock_guard lock(issue.mu);
    if (!issue.app.runningJob().empty()) return std::unexpected("A job is running");
    issue.job.reset();
  }
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> issueGoto(IssueTool& issue, const Args& args) {
  double i = std::trunc(num(args, "i"));
  {
    std::lock_guard lock(issue.mu);
    if (issue.job && issue.app.runningJob().empty() && i >= 0 && i < static_cast<double>(issue.job->Rows.size()))
      issue.job->Idx = static_cast<int64_t>(i);
  }
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  return true;
}

// The row `i` of the job when no EXP Issue run is going.
Result<int64_t> rowToRelease(IssueTool& issue, const Args& args) {
  double i = std::trunc(num(args, "i"));
  if (issue.app.runningJob() == "issue") return std::unexpected("A job is running");
  if (!issue.job || !(i >= 0 && i < static_cast<double>(issue.job->Rows.size())))
    return std::unexpected("Row not found");
  return static_cast<int64_t>(i);
}

// Lets the next run work the row again: its ledger entry is released first, so a reload of the
// sheet does not mark it again.
Result<json> releaseRow(IssueTool& issue, int64_t row, const std::string& submission, const std::string& note) {
  if (!submission.empty())
    if (auto written = issue.ledger.released(submission); !written) return std::unexpected(written.error());
  {
    std::lock_guard lock(issue.mu);
    // The lock was let go for the ledger: the list may have been cleared meanwhile.
    if (!issue.job || row >= static_cast<int64_t>(issue.job->Rows.size())) return std::unexpected("Row not found");
    SheetJob& job = *issue.job;
    job.St.erase(row);
    for (RowTexts* texts : {&job.Res, &job.Pdf, &job.Sub}) texts->erase(row);
    if (note.empty()) job.Msg.erase(row);
    else job.Msg[row] = note;
    job.Idx = std::min(job.Idx, row);
  }
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  return true;
}

// The clerk has checked on the portal that a row whose outcome was not seen made no EXP, or wants a
// row that repeats an earlier one created too.
Result<json> issueRelease(IssueTool& issue, const Args& args) {
  int64_t row;
  std::string submission;
  {
    std::lock_guard lock(issue.mu);
    auto found = rowToRelease(issue, args);
    if (!found) return std::unexpected(found.error());
    row = *found;
    RowState status = SheetJob::at(issue.job->St, row);
    if (status != RowState::unverified && status != RowState::held)
      return std::unexpected(strf("Row %d is not waiting for a check on the portal", row + 1));
    submission = status == RowState::unverified ? SheetJob::at(issue.job->Sub, row) : "";
  }
  issue.app.log("info", "Row %d marked as not created: the next run works it", row + 1);
  return releaseRow(issue, row, submission, "");
}

// The clerk wants a second EXP for a row that has one.
Result<json> issueCreateAgain(IssueTool& issue, const Args& args) {
  int64_t row;
  std::string submission, exp;
  {
    std::lock_guard lock(issue.mu);
    auto found = rowToRelease(issue, args);
    if (!found) return std::unexpected(found.error());
    row = *found;
    exp = SheetJob::at(issue.job->Res, row);
    if (exp.empty()) return std::unexpected(strf("Row %d has no EXP No", row + 1));
    submission = SheetJob::at(issue.job->Sub, row);
  }
  issue.app.log("warn", "Row %d: EXP No %s kept on the portal; the next run creates another EXP for the row", row + 1,
                exp);
  return releaseRow(issue, row, submission, "To be created again; earlier EXP No " + exp);
}

Result<json> issueOpt(IssueTool& issue, const Args& args) {
  bool pdf = args.is_object() && args.contains("pdf") && args["pdf"].is_boolean() && args["pdf"].get<bool>();
  {
    std::lock_guard lock(issue.mu);
    if (!issue.job) return true;
    if (!issue.job->Opt) issue.job->Opt.emplace();
    (*issue.job->Opt)["pdf"] = pdf;
  }
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> issueResults(IssueTool& issue, const Args&) {
  showResults(issue.mu, issue.job, kIssueResultSuffix);
  return true;
}

}  // namespace

void addIssueCommands(IssueTool& issue) {
  issue.addCommand("issueResults", issueResults);
  issue.addCommand("loadRows", loadRows);
  issue.addCommand("issueClear", issueClear);
  issue.addCommand("issueGoto", issueGoto);
  issue.addCommand("issueOpt", issueOpt);
  issue.addCommand("issueRelease", issueRelease);
  issue.addCommand("issueCreateAgain", issueCreateAgain);
}

}  // namespace formiqa
