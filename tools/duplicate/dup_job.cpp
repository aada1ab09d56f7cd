#include "tools/duplicate/dup_job.h"

#include "app/commands.h"
#include "app/job_support.h"
#include "app/log_file.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_key.h"
#include "tools/duplicate/dup_tool.h"
#include "tools/sheet/ledger_marks.h"
#include "tools/sheet/job_files.h"
#include "tools/sheet/sheet_rows.h"
#include "tools/sheet/sheet_text.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kLoadWhileRunning = "Cannot load a new file while a job is running";
constexpr const char* kNoHeader =
    "Header not found \u2014 the first row must have ADSCODE / EXP Serial / EXP Year or EXP_NO columns";
constexpr size_t kHeaderSearchRows = 10;
constexpr const char* kNoApply = "No APPLY in Remarks";

// The sheet's rows under the first header of the first ten rows that has EXP columns.
Result<SheetJob> jobOfSheet(const json& args) {
  auto sheet = sheetTexts(args.is_object() && args.contains("rows") ? args["rows"] : json(nullptr));
  SheetJob job;
  size_t header = 0;
  for (; header < sheet.size() && header < kHeaderSearchRows; ++header) {
    job.Head = sheet[header];
    if (job.col({"EXP Serial"}) >= 0 || job.col({"EXP_NO", "EXP NO"}) >= 0) break;
  }
  if (header == sheet.size() || header == kHeaderSearchRows) return std::unexpected(kNoHeader);
  // A result file read back: its cells as the clerk's data had them.
  bool resultFile = job.col({"DUP Status"}) >= 0;

  job.Src = str(args, "src");
  job.ResultFile = newResultFile(job.Src, kDupResultSuffix, isTrue(args, "pasted"), localTimestamp());
  job.Opt = std::map<std::string, bool>{{"pdf", true}};
  DupKeyColumns columns(job);
  for (size_t r = header + 1; r < sheet.size(); ++r)
    if (columns.of(sheet[r]).complete()) job.Rows.push_back(std::move(sheet[r]));
  if (job.Rows.empty()) return std::unexpected("No EXP rows found");
  if (resultFile) unguardCells(job);
  return job;
}

// Rows are skipped only when some row asks for APPLY. The number of rows skipped.
int64_t skipRowsWithoutApply(SheetJob& job) {
  int64_t remarks = job.col({"Remarks"});
  auto applies = [&](const std::vector<std::string>& row) { return lowerText(trimSpace(cellAt(row, remarks))) == "apply"; };
  int64_t skipped = 0;
  if (remarks >= 0 && std::any_of(job.Rows.begin(), job.Rows.end(), applies))
    for (size_t r = 0; r < job.Rows.size(); ++r)
      if (!applies(job.Rows[r])) {
        job.St[static_cast<int64_t>(r)] = RowState::skip;
        job.Msg[static_cast<int64_t>(r)] = kNoApply;
        ++skipped;
      }
  return skipped;
}

// The labels of the configured fields the header has a column for, in the configuration's order.
std::string fieldsToFill(const DupCfg& cfg, const SheetJob& job) {
  std::string willFill;
  for (const DupField& field : cfg.Fields) {
    if (job.col(field.Cols) < 0) continue;
    if (!willFill.empty()) willFill += ", ";
    willFill += field.Cols.front();
  }
  return willFill;
}

Result<json> dupLoad(DupTool& dup, const Args& args) {
  App& app = dup.app;
  if (app.runningJob() == "dup") return std::unexpected(kLoadWhileRunning);
  Result<SheetJob> job = jobOfSheet(args);
  if (!job) return std::unexpected(job.error());
  int64_t skipped = skipRowsWithoutApply(*job);
  // Rows applied before, by any job, take the ledger's word: nothing is applied twice.
  int64_t known = markDupRows(*job, dup.ledger, true);
  std::string willFill = fieldsToFill(*activeDupCfg(dup), *job);
  std::string src = job->Src;
  size_t count = job->Rows.size();
  {
    // Checked again: a run that started meanwhile keeps its job (a run starts under this lock).
    std::lock_guard lock(dup.mu);
    if (app.runningJob() == "dup") return std::unexpected(kLoadWhileRunning);
    dup.job = std::move(*job);
  }
  if (auto saved = saveDup(dup); !saved) return std::unexpected(saved.error());
  std::string message = strf("DUP: loaded %d EXP (%s). Will fill: %s", count, src, willFill);
  if (skipped) message += strf(" \u00B7 %d skipped (no APPLY)", skipped);
  app.log("info", "%s", message);
  if (known > 0)
    app.log("warn", "DUP: %d of them were applied before, may have been, or repeat an earlier row: see their notes",
            known);
  return true;
}

Result<json> dupGoto(DupTool& dup, const Args& args) {
  double i = std::trunc(num(args, "i"));
  {
    std::lock_guard lock(dup.mu);
    if (dup.job && dup.app.runningJob().empty() && i >= 0 && i < static_cast<double>(dup.job->Rows.size()))
      dup.job->Idx = static_cast<int64_t>(i);
  }
  if (auto saved = saveDup(dup); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> dupClear(DupTool& dup, const Args&) {
  {
    std::lock_guard lock(dup.mu);
    if (dup.app.runningJob() == "dup") return std::unexpected("A job is running");
    dup.job.reset();
  }
  if (auto saved = saveDup(dup); !saved) return std::unexpected(saved.error());
  return true;
}

// The clerk has checked on the portal that a row whose outcome was not seen was not applied, or
// wants a row that repeats an earlier EXP applied too: the row is cleared, its press released in
// the ledger first, and the next run starts no later than it.
Result<json> dupRelease(DupTool& dup, const Args& args) {
  double i = std::trunc(num(args, "i"));
  int64_t row;
  std::string submission;
  {
    std::lock_guard lock(dup.mu);
    if (dup.app.runningJob() == "dup") return std::unexpected("A job is running");
    SheetJob* job = dup.job ? &*dup.job : nullptr;
    if (!job || !(i >= 0 && i < static_cast<double>(job->Rows.size()))) return std::unexpected("Row not found");
    row = static_cast<int64_t>(i);
    RowState status = SheetJob::at(job->St, row);
    if (status != RowState::unverified && status != RowState::held)
      return std::unexpected(strf("Row %d is not waiting for a check on the portal", row + 1));
    if (status == RowState::unverified) submission = SheetJob::at(job->Sub, row);
  }
  if (!submission.empty())
    if (auto written = dup.ledger.released(submission); !written) return std::unexpected(written.error());
  {
    std::lock_guard lock(dup.mu);
    if (!dup.job || row >= static_cast<int64_t>(dup.job->Rows.size())) return std::unexpected("Row not found");
    dup.job->St.erase(row);
    for (RowTexts* texts : {&dup.job->Msg, &dup.job->Sub}) texts->erase(row);
    dup.job->Idx = std::min(dup.job->Idx, row);
  }
  dup.app.log("info", "DUP row %d marked as not applied: the next run works it", row + 1);
  if (auto saved = saveDup(dup); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> openDupPage(DupTool& dup, const Args&) {
  std::string remembered;
  {
    std::lock_guard lock(dup.mu);
    remembered = dup.pageURL;
  }
  return openPortalPage(dup.app, remembered, "f?p=112:3:<session>::::");
}

Result<json> dupResults(DupTool& dup, const Args&) {
  showResults(dup.mu, dup.job, kDupResultSuffix);
  return true;
}

}  // namespace

void addDupJobCommands(DupTool& dup) {
  using DupCommand = Result<json> (*)(DupTool&, const Args&);
  const std::pair<const char*, DupCommand> commands[] = {
      {"dupLoad", dupLoad},   {"dupGoto", dupGoto},         {"dupClear", dupClear},
      {"dupRelease", dupRelease}, {"openDupPage", openDupPage}, {"dupResults", dupResults}};
  for (auto [name, command] : commands)
    dup.app.addCommand(name, [&dup, command](App&, const Args& args) { return command(dup, args); });
}

}  // namespace formiqa
