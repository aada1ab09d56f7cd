#include "tools/issue/issue_commands.h"

#include "tools/issue/issue_job.h"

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
  saveJob(app);
  app.log("info", "Loaded %d rows: %s", count, src);
  return true;
}

Result<json> issueClear(App& app, const Args&) {
  {
    std::lock_guard lock(app.mu);
    if (!app.running.empty()) return std::unexpected("A job is running");
    app.job.reset();
  }
  saveJob(app);
  return true;
}

Result<json> issueGoto(App& app, const Args& args) {
  double i = std::trunc(num(args, "i"));
  {
    std::lock_guard lock(app.mu);
    if (app.job && app.running.empty() && i >= 0 && i < static_cast<double>(app.job->Rows.size()))
      app.job->Idx = static_cast<int64_t>(i);
  }
  saveJob(app);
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
  saveJob(app);
  return true;
}

}  // namespace

void addIssueCommands(std::map<std::string, Command>& table) {
  table["loadRows"] = loadRows;
  table["issueClear"] = issueClear;
  table["issueGoto"] = issueGoto;
  table["issueOpt"] = issueOpt;
}

}  // namespace formiqa
