/*
 * Saves the issue tool's job as a job file, a result CSV and, when due, a workbook, and loads the
 * job back. A save copies the job and the configuration under the tool's lock and then writes from
 * those copies. Only a job file that could not be written is returned as an error; trouble with
 * the CSV or the workbook is logged and the save still counts as done.
 */
#include "tools/issue/issue_files.h"

#include "app/app.h"
#include "app/log_file.h"
#include "tools/issue/issue_tool.h"
#include "tools/sheet/job_workbook.h"
#include "tools/sheet/result_csv.h"
#include "tools/sheet/result_workbook.h"

#include <mutex>

namespace formiqa {

std::optional<SheetJob> loadSavedIssueJob() { return loadSavedJob(kIssueJobFile); }

std::expected<void, std::string> saveJob(IssueTool& issue, SaveMoment moment) {
  // Runs and commands both save; one at a time, each copying the job only once it is its turn, so
  // the newest state is written last.
  static std::mutex saving;
  static std::chrono::steady_clock::time_point workbookWritten;
  std::lock_guard turn(saving);
  std::optional<SheetJob> job;
  FillerCfg cfg;
  {
    std::lock_guard lock(issue.mu);
    job = issue.job;
    cfg = issue.cfg;
  }
  // A failure ends the save here, so the result files never run ahead of the job file; without a
  // job there are no results to write either.
  if (auto saved = saveJobFile(kIssueJobFile, job); !saved || !job) return saved;
  if (job->Res.empty() && job->St.empty()) return {};
  RowTexts statuses = statusColumn(*job);
  std::filesystem::path csv = jobResultPath(*job, kIssueResultSuffix);
  auto written = writeResultCSV(csv, job->Head.value_or(std::vector<std::string>{}), job->Rows, job->Res, statuses,
                                "EXP No");
  if (!written) issue.app.log("warn", "%s", written.error());
  if (!workbookDue(moment, workbookWritten)) return {};

  JobWorkbook book{.first = job->Res, .second = std::move(statuses), .firstTitle = "EXP No",
                   .textColumns = {cfg.ContractCol, kInvoiceCol}, .doneLabel = "Created",
                   .written = localTimestamp()};
  for (const Field& field : cfg.Fields)
    if (field.Type == "date") book.dateColumns.insert(field.Col);
  // A last run of another kind says nothing about this job, so it stays out of the workbook.
  if (auto run = issue.app.lastRun(); run && run->kind == "issue") book.run = run;
  auto workbook = writeWorkbook(workbookPathOf(csv), jobWorkbookTable(*job, book));
  // Excel holding both files says so once.
  if (!workbook && (written || workbook.error() != written.error())) issue.app.log("warn", "%s", workbook.error());
  return {};
}

}  // namespace formiqa
