#include "tools/issue/issue_commands.h"

#include "tools/issue/issue_job.h"
#include "tools/issue/issue_rows.h"
#include "tools/issue/issue_files.h"

#include <algorithm>
#include <cmath>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kLoadWhileRunning = "Cannot load a new file while a job is running";

Result<json> loadRows(App& app, const Args& args) {
  int64_t headerRows;
  {
    std::lock_guard lock(app.mu);
    if (app.running == "issue") return std::unexpected(kLoadWhileRunning);
    headerRows = app.cfg.HeaderRows;
  }
  json rows = args.is_object() && args.contains("rows") ? args["rows"] : json(nullptr);
  std::string src = str(args, "src");
  auto built = buildIssueJob(rows, src, headerRows);
  if (!built) return std::unexpected(built.error());
  size_t count = built->Rows.size();
  {
    // Checked again: a run that started meanwhile keeps its job.
    std::lock_guard lock(app.mu);
    if (app.running == "issue") return std::unexpected(kLoadWhileRunning);
    app.job = std::move(*built);
  }
  if (auto saved = saveJob(app); !saved) return std::unexpected(saved.error());
  app.log("info", "Loaded %d rows: %s", count, src);
  return true;
}

Result<json> issueClear(App& app, const Args&) {
  {
    std::lock_guard lock(app.mu);
    if (!app.running.empty()) return std::unexpected("A job is running");
    app.job.reset();
  }
  if (auto saved = saveJob(app); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> issueGoto(App& app, const Args& args) {
  double i = std::trunc(num(args, "i"));
  {
    std::lock_guard lock(app.mu);
    if (app.job && app.running.empty() && i >= 0 && i < static_cast<double>(app.job->Rows.size()))
      app.job->Idx = static_cast<int64_t>(i);
  }
  if (auto saved = saveJob(app); !saved) return std::unexpected(saved.error());
  return true;
}

// The clerk has checked on the portal that a row whose outcome was not seen made no EXP: the row
// is cleared, and the next run starts no later than it.
Result<json> issueRelease(App& app, const Args& args) {
  double i = std::trunc(num(args, "i"));
  int64_t row;
  {
    std::lock_guard lock(app.mu);
    if (app.running == "issue") return std::unexpected("A job is running");
    if (!app.job || !(i >= 0 && i < static_cast<double>(app.job->Rows.size()))) return std::unexpected("Row not found");
    row = static_cast<int64_t>(i);
    if (IssueJob::at(app.job->St, row) != "unverified")
      return std::unexpected(strf("Row %d is not waiting for a check on the portal", row + 1));
    app.job->St.erase(row);
    app.job->Msg.erase(row);
    app.job->Idx = std::min(app.job->Idx, row);
  }
  app.log("info", "Row %d marked as not created: the next run works it", row + 1);
  if (auto saved = saveJob(app); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> issueOpt(App& app, const Args& args) {
  bool pdf = args.is_object() && args.contains("pdf") && args["pdf"].is_boolean() && args["pdf"].get<bool>();
  {
    std::lock_guard lock(app.mu);
    if (!app.job) return true;
    if (!app.job->Opt) app.job->Opt.emplace();
    (*app.job->Opt)["pdf"] = pdf;
  }
  if (auto saved = saveJob(app); !saved) return std::unexpected(saved.error());
  return true;
}

}  // namespace

void addIssueCommands(std::map<std::string, Command>& table) {
  table["loadRows"] = loadRows;
  table["issueClear"] = issueClear;
  table["issueGoto"] = issueGoto;
  table["issueOpt"] = issueOpt;
  table["issueRelease"] = issueRelease;
}

}  // namespace formiqa
