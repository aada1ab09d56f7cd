#include "tools/issue/issue_commands.h"

#include "app/log_file.h"
#include "tools/sheet/sheet_job.h"
#include "tools/issue/issue_rows.h"
#include "tools/issue/issue_files.h"

#include <algorithm>
#include <cmath>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kLoadWhileRunning = "Cannot load a new file while a job is running";

// What job runs now, if any; the caller may hold the tool's `mu`.
std::string runningJob(App& app) {
  std::lock_guard lock(app.mu);
  return app.running;
}

Result<json> loadRows(IssueTool& issue, const Args& args) {
  int64_t headerRows;
  {
    std::lock_guard lock(issue.mu);
    if (runningJob(issue.app) == "issue") return std::unexpected(kLoadWhileRunning);
    headerRows = issue.cfg.HeaderRows;
  }
  json rows = args.is_object() && args.contains("rows") ? args["rows"] : json(nullptr);
  std::string src = str(args, "src");
  auto built = buildIssueJob(rows, src, headerRows);
  if (!built) return std::unexpected(built.error());
  built->ResultFile = newResultFile(src, kIssueResultSuffix, isTrue(args, "pasted"), localTimestamp());
  size_t count = built->Rows.size();
  {
    // Checked again: a run that started meanwhile keeps its job.
    std::lock_guard lock(issue.mu);
    if (runningJob(issue.app) == "issue") return std::unexpected(kLoadWhileRunning);
    issue.job = std::move(*built);
  }
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  issue.app.log("info", "Loaded %d rows: %s", count, src);
  return true;
}

Result<json> issueClear(IssueTool& issue, const Args&) {
  {
    std::lock_guard lock(issue.mu);
    if (!runningJob(issue.app).empty()) return std::unexpected("A job is running");
    issue.job.reset();
  }
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> issueGoto(IssueTool& issue, const Args& args) {
  double i = std::trunc(num(args, "i"));
  {
    std::lock_guard lock(issue.mu);
    if (issue.job && runningJob(issue.app).empty() && i >= 0 && i < static_cast<double>(issue.job->Rows.size()))
      issue.job->Idx = static_cast<int64_t>(i);
  }
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  return true;
}

// The clerk has checked on the portal that a row whose outcome was not seen made no EXP: the row
// is cleared, and the next run starts no later than it.
Result<json> issueRelease(IssueTool& issue, const Args& args) {
  double i = std::trunc(num(args, "i"));
  int64_t row;
  {
    std::lock_guard lock(issue.mu);
    if (runningJob(issue.app) == "issue") return std::unexpected("A job is running");
    SheetJob* job = issue.job ? &*issue.job : nullptr;
    if (!job || !(i >= 0 && i < static_cast<double>(job->Rows.size()))) return std::unexpected("Row not found");
    row = static_cast<int64_t>(i);
    if (SheetJob::at(job->St, row) != "unverified")
      return std::unexpected(strf("Row %d is not waiting for a check on the portal", row + 1));
    job->St.erase(row);
    job->Msg.erase(row);
    job->Idx = std::min(job->Idx, row);
  }
  issue.app.log("info", "Row %d marked as not created: the next run works it", row + 1);
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  return true;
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

}  // namespace

void addIssueCommands(IssueTool& issue) {
  issue.addCommand("loadRows", loadRows);
  issue.addCommand("issueClear", issueClear);
  issue.addCommand("issueGoto", issueGoto);
  issue.addCommand("issueOpt", issueOpt);
  issue.addCommand("issueRelease", issueRelease);
}

}  // namespace formiqa
