#include "tools/duplicate/dup_run.h"

#include "app/commands.h"
#include "app/failure_evidence.h"
#include "app/job_support.h"
#include "app/portal_address.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/duplicate/dup_date.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_key.h"
#include "tools/duplicate/dup_tool.h"
#include "tools/issue/issue_text.h"

#include <cmath>

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t kNoLimit = 1'000'000'000;
constexpr int kAttemptsPerRow = 3;
constexpr int64_t kDefaultDateWait = 10000;

constexpr const char* kSessionExpired =
    "Portal session expired — log in on the portal, then press Start to continue from this row";

struct RowOutcome {
  std::string status;  // "done", "failed", "retry", "pending" or "test"
  std::string msg;
};

bool isPortal(const PageInfo& page) { return page.Portal; }

std::string joined(const json& texts) {
  std::string all;
  if (!texts.is_array()) return all;
  for (const json& text : texts) {
    if (!all.empty()) all += ", ";
    all += text.is_string() ? text.get<std::string>() : text.dump();
  }
  return all;
}

// The leftmost column under the first of the headings that the header holds; -1 when none.
int64_t fieldColumn(const std::vector<std::string>& head, const std::vector<std::string>& headings) {
  for (const std::string& heading : headings) {
    std::string wanted = hnorm(heading);
    for (size_t i = 0; i < head.size(); ++i)
      if (hnorm(head[i]) == wanted) return static_cast<int64_t>(i);
  }
  return -1;
}

std::string withoutCommasAndSpaces(std::string text) {
  std::erase_if(text, [](char c) { return c == ',' || c == ' '; });
  return text;
}

// The items to fill from the row's cells; a text instead when a date cell is not a date.
std::expected<json, std::string> itemsToFill(const DupCfg& cfg, const std::vector<std::string>& head,
                                             const std::vector<std::string>& cells) {
  json fields = json::array();
  for (const DupField& field : cfg.Fields) {
    int64_t column = fieldColumn(head, field.Cols);
    if (column < 0) continue;
    std::string value = trimSpace(cellAt(cells, column));
    if (value.empty()) continue;
    std::string label = field.Cols.empty() ? field.Item : field.Cols.front();
    if (field.Type == "num") {
      value = withoutCommasAndSpaces(value);
    } else if (field.Type == "date") {
      std::optional<std::string> date = toDMY(value);
      if (!date) return std::unexpected(strf("%s: invalid date \"%s\"", label, value));
      value = *date;
    }
    fields.push_back({{"item", field.Item}, {"type", field.Type}, {"value", value}, {"label", label}});
  }
  return fields;
}

// Follows the portal's answer to Apply Changes until success, an error, or the save wait's end.
RowOutcome awaitSave(App& app, const DupCfg& cfg, int64_t saveSeq, const std::string& notOnPortal) {
  bool navigated = false;
  bool onDupPage = false;  // the newest page since Apply Changes is the Duplicate Reporting page
  std::string failure, success;
  auto start = Clock::now();
  auto deadline = start + std::chrono::milliseconds(cfg.SaveWait);
  while (Clock::now() < deadline) {
    pauseFully(600ms);
    std::string alert;
    PageInfo page;
    {
      std::lock_guard lock(app.mu);
      alert = trimSpace(app.lastAlert);
      page = app.page;
    }
    if (page.Seq > saveSeq) {
      if (page.IsLogin && !page.HasDup) {
        failure = "Session expired during save — check the portal";
        break;
      }
      navigated = true;
      onDupPage = page.HasDup;
    }
    auto answer = app.runStep("dupResult", json::object(), 8s);
    if (!answer) continue;
    json result = parseAnswer(*answer);
    if (!result.is_object() || result.value("ready", "") != "complete") continue;
    if (!result.value("mark", false)) navigated = true;
    std::string err = result.value("err", "");
    std::string ok = result.value("ok", "");
    if (navigated && err.empty() && !ok.empty()) {
      success = ok;
      failure.clear();
      break;
    }
    if (!err.empty()) {
      failure = err;
      if (navigated) break;
    }
    if (!alert.empty()) failure = alert;
    if (navigated) break;
    if (Clock::now() - start > 5s && !failure.empty()) break;
  }
  if (!failure.empty()) return {"failed", "Portal: " + firstChars(failure, 250)};
  // A page other than Duplicate Reporting that says nothing (a server error page, the browser's page
  // for a lost connection) is no answer to Apply Changes either.
  if (!navigated || (success.empty() && !onDupPage))
    return {"failed", "No response after Apply Changes — check the portal"};
  std::string msg = success.empty() ? "" : "(" + firstChars(success, 80) + ")";
  return {"done", trimSpace(msg + notOnPortal)};
}

// Opens the page, searches the EXP, fills the row, presses Apply Changes and reads the answer.
RowOutcome dupRow(DupTool& dup, const std::vector<std::string>& head, const std::vector<std::string>& cells,
                  const DupKey& key) {
  App& app = dup.app;
  std::shared_ptr<const DupCfg> cfg = activeDupCfg(dup);
  std::string dupURL;
  {
    std::lock_guard lock(dup.mu);
    dupURL = portalAddressOnly(dup.pageURL);
  }
  int64_t before = app.curSeq();
  app.b.Navigate(dupURL);
  auto [opened, page] = app.waitPage(before, std::chrono::milliseconds(cfg->PageWait), isPortal);
  if (!opened) return {"failed", "Duplicate Reporting page did not open (timeout)"};
  if (page.IsLogin && !page.HasDup) {
    app.noteRunEnd(RunEnd::sessionExpired);
    std::lock_guard lock(app.mu);
    app.stop = true;
    return {"pending", kSessionExpired};
  }
  if (!page.HasDup) return {"failed", "Duplicate Reporting search form not found"};
  if (app.stopped()) return {"pending", "Stopped"};
  bool testRun;
  {
    std::lock_guard lock(app.mu);
    testRun = app.testRun;
  }

  int64_t searchSeq = app.curSeq();
  auto searched = app.runStep("dupSearch", {{"ad", key.AD}, {"serial", key.Serial}, {"year", key.Year}}, 15s);
  if (!searched && searched.error() != kPageChanged) return {"failed", "Search failed: " + searched.error()};
  if (!app.waitPage(searchSeq, std::chrono::milliseconds(cfg->PageWait), isPortal).first)
    return {"retry", "No page after Search"};
  pauseFully(700ms);
  auto checked = app.runStep("dupCheck", {{"serial", key.Serial}, {"year", key.Year}}, 15s);
  if (!checked) return {"retry", "Could not read search result: " + checked.error()};
  json check = parseAnswer(*checked);
  if (!check.is_object() || !check.value("found", false)) {
    std::string err = check.is_object() ? check.value("err", "") : "";
    return {"failed", err.empty() ? "EXP not found" : "EXP not found: " + firstChars(err, 200)};
  }

  auto fields = itemsToFill(*cfg, head, cells);
  if (!fields) return {"failed", fields.error()};
  int64_t dateWait = cfg->DateWait < 1 ? kDefaultDateWait : cfg->DateWait;
  json fillArgs = {{"fields", *fields}, {"ack", cfg->AckItem}, {"mark", testRun}, {"dateWait", dateWait},
                   {"waitMode", cfg->WaitMode}};
  auto filled = app.runStep("dupFill", fillArgs, std::chrono::milliseconds(dateWait) + 30s);
  if (!filled && filled.error() == kPageChanged) return {"retry", "Page changed while filling"};
  if (!filled) return {"failed", "Could not fill: " + filled.error()};
  json fill = parseAnswer(*filled);
  if (!fill.is_object()) fill = json::object();
  json issues = fill.value("issues", json::array());
  if (issues.is_array() && !issues.empty()) {
    bool onlyLateDates = std::ranges::all_of(issues, [](const json& issue) {
      return issue.is_string() && issue.get<std::string>().find("date not accepted") != std::string::npos;
    });
    return {onlyLateDates ? "retry" : "failed", "Not applied. Check: " + joined(issues)};
  }
  std::string skipped = joined(fill.value("skipped", json::array()));
  std::string notOnPortal = skipped.empty() ? "" : " · not on portal: " + skipped;
  if (testRun) {
    int64_t count = fill.value("filled", int64_t{0});
    return {"test", strf("Test fill finished — %d fields filled, NOT saved. Check the portal", count) + notOnPortal};
  }
  if (app.stopped()) return {"pending", "Stopped (before Apply)"};

  int64_t saveSeq;
  {
    std::lock_guard lock(app.mu);
    app.lastAlert.clear();
    saveSeq = app.page.Seq;
  }
  auto saved = app.runStep("dupSave", json::object(), 15s);
  if (!saved && saved.error() != kPageChanged) return {"failed", "Could not click Apply Changes: " + saved.error()};
  if (saved) {
    json answer = parseAnswer(*saved);
    if (answer != json(true)) return {"failed", answer.is_string() ? answer.get<std::string>() : ""};
  }
  return awaitSave(app, *cfg, saveSeq, notOnPortal);
}

// Attempts a row up to three times while its trouble may clear by itself.
RowOutcome attemptRow(DupTool& dup, int64_t rowNumber, const std::vector<std::string>& head,
                      const std::vector<std::string>& cells, const DupKey& key) {
  App& app = dup.app;
  RowOutcome result = dupRow(dup, head, cells, key);
  for (int attempts = 1; result.status == "retry" && attempts < kAttemptsPerRow && !app.stopped(); ++attempts) {
    app.log("warn", "Row %d: %s — retrying", rowNumber, result.msg);
    pauseFully(1500ms);
    result = dupRow(dup, head, cells, key);
  }
  if (result.status == "retry") result.status = "failed";
  return result;
}

// Works through the rows from the current one until `count` rows are saved. False when the run
// stopped because the job could not be saved (the reason is in the log).
bool runRows(DupTool& dup, int64_t count) {
  App& app = dup.app;
  int64_t saved = 0;
  {
    std::lock_guard lock(dup.mu);
    if (dup.job) app.setRunRows(rowsToReport(*dup.job, count));
  }
  while (!app.stopped() && saved < count) {
    int64_t index;
    bool lastRow;
    std::vector<std::string> head, cells;
    std::string status, source;
    DupKey key;
    {
      std::lock_guard lock(dup.mu);
      if (!dup.job || dup.job->Idx >= static_cast<int64_t>(dup.job->Rows.size())) break;
      index = dup.job->Idx;
      lastRow = index + 1 == static_cast<int64_t>(dup.job->Rows.size());
      status = IssueJob::at(dup.job->St, index);
      cells = dup.job->Rows[index];
      head = dup.job->Head.value_or(std::vector<std::string>{});
      source = dup.job->Src;
      key = dupKey(*dup.job, cells);
      if (status != "done" && status != "skip") {
        dup.job->St[index] = "running";
        dup.job->Msg[index] = "";
      }
    }
    if (status == "done" || status == "skip") {
      if (lastRow) break;
      std::lock_guard lock(dup.mu);
      dup.job->Idx = index + 1;
      continue;
    }
    int64_t rowNumber = index + 1;
    app.push();
    app.log("info", "DUP row %d: %s-%s-%s…", rowNumber, key.AD, key.Serial, key.Year);

    RowOutcome result = attemptRow(dup, rowNumber, head, cells, key);
    if (result.status == "test") {
      {
        std::lock_guard lock(dup.mu);
        dup.job->St[index] = "";
        dup.job->Msg[index] = result.msg;
      }
      app.log("ok", "Row %d: %s", rowNumber, result.msg);
      break;
    }
    {
      std::lock_guard lock(dup.mu);
      dup.job->St[index] = result.status;
      dup.job->Msg[index] = result.msg;
    }
    if (auto stored = saveDup(dup); !stored) {
      app.log("error", "%s", runStoppedBySave(stored.error()));
      return false;
    }
    if (result.status == "pending") {
      app.log("warn", "Row %d: %s", rowNumber, result.msg);
      break;
    }
    app.countRow(runRowOutcome(result.status));
    if (result.status == "done") {
      app.log("ok", "✔ DUP row %d (%s/%s) saved %s", rowNumber, key.Serial, key.Year, result.msg);
      ++saved;
    } else {
      app.log("error", "✖ DUP row %d: %s", rowNumber, result.msg);
      if (result.status == "failed" || result.status == "unverified")
        saveFailureEvidence(app, dupResultCSVPath(source), rowNumber);
    }
    if (lastRow) break;
    {
      std::lock_guard lock(dup.mu);
      dup.job->Idx = index + 1;
    }
    app.sleep(activeDupCfg(dup)->RowGap);
  }

  int64_t done = 0, failed = 0, rows = 0;
  {
    std::lock_guard lock(dup.mu);
    if (dup.job) {
      rows = static_cast<int64_t>(dup.job->Rows.size());
      for (const auto& [row, status] : dup.job->St) {
        done += status == "done";
        failed += status == "failed";
      }
    }
  }
  app.log("ok", "DUP finished: %d saved this run. Total done %d/%d, failed %d. Results saved in the Results folder.",
          saved, done, rows, failed);
  return true;
}

// The run on its background task; the job is saved and ended on every way out.
void dupLoop(DupTool& dup, int64_t count) {
  App& app = dup.app;
  refreshDupCfg(dup);
  PageInfo page;
  bool haveAddress;
  int64_t startRow = 0;
  {
    std::lock_guard lock(app.mu);
    page = app.page;
  }
  {
    std::lock_guard lock(dup.mu);
    haveAddress = !portalAddressOnly(dup.pageURL).empty();
    if (dup.job) startRow = dup.job->Idx + 1;
  }
  if (page.Portal && page.IsLogin) {
    app.log("error", "Log in to the portal, then run again");
  } else if (!haveAddress) {
    app.log("error", "Open Export → Duplicate Reporting on the portal once, then run again");
  } else {
    app.log("info", "DUP run started from row %d", startRow);
    if (!runRows(dup, count)) {
      app.noteRunEnd(RunEnd::failed);
      app.end();
      return;
    }
  }
  if (auto stored = saveDup(dup); !stored) app.log("error", "%s", stored.error());
  app.end();
}

Result<json> startDup(DupTool& dup, int64_t count, bool testRun) {
  App& app = dup.app;
  {
    // Under the part's lock: a sheet loaded at the same moment is either refused or the run's.
    std::lock_guard lock(dup.mu);
    if (!dup.job) return std::unexpected("Load an Excel file first");
    if (auto claimed = app.begin("dup"); !claimed) return std::unexpected(claimed.error());
  }
  if (testRun) {
    std::lock_guard lock(app.mu);
    app.testRun = true;
  }
  app.startTask([&dup, count] { dupLoop(dup, count); });
  return true;
}

// 0, negative or absent: no limit. Fractions are cut.
int64_t saveLimit(const Args& args) {
  double count = std::trunc(num(args, "count"));
  if (!(count >= 1) || count >= static_cast<double>(kNoLimit)) return kNoLimit;
  return static_cast<int64_t>(count);
}

Result<json> dupStart(DupTool& dup, const Args& args) { return startDup(dup, saveLimit(args), false); }

Result<json> dupTest(DupTool& dup, const Args&) { return startDup(dup, 1, true); }

}  // namespace

void addDupRunCommands(DupTool& dup) {
  using DupCommand = Result<json> (*)(DupTool&, const Args&);
  const std::pair<const char*, DupCommand> commands[] = {{"dupStart", dupStart}, {"dupTest", dupTest}};
  for (auto [name, command] : commands)
    dup.app.addCommand(name, [&dup, command](App&, const Args& args) { return command(dup, args); });
}

}  // namespace formiqa
