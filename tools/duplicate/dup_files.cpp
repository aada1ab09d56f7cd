/*
 * Saves the duplicate job in up to three forms: the job file first, then a result CSV, then a
 * workbook when one is due. The job is copied under the tool's lock and written from the copy, so
 * the lock is not held during the file work. A job file that fails ends the save with its error,
 * while a failed CSV or workbook is only logged. The loaders read back the saved job and page
 * address.
 */
#include "tools/duplicate/dup_files.h"

#include "app/files.h"
#include "app/portal_address.h"
#include "app/log_file.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/duplicate/dup_tool.h"
#include "tools/sheet/job_files.h"
#include "tools/sheet/job_workbook.h"
#include "tools/sheet/result_csv.h"

#include <mutex>

namespace formiqa {

using nlohmann::json;

namespace {

std::string statusWord(RowState status) {
  if (status == RowState::done) return "Done";
  if (status == RowState::skip) return "Skipped";
  if (status == RowState::held) return "Held: repeats an earlier row";
  if (status == RowState::failed) return "Failed";
  return std::string(rowStateText(status));
}

}  // namespace

std::optional<SheetJob> loadSavedDupJob() { return loadSavedJob(kDupJobFile); }

std::string loadSavedDupURL() {
  std::string saved = loadSavedText(kDupURLFile);
  return saved.empty() ? saved : pageAndSessionOnly(saved);
}

std::filesystem::path dupResultCSVPath(const SheetJob& job) { return jobResultPath(job, kDupResultSuffix); }

std::expected<void, std::string> saveDup(DupTool& dup, SaveMoment moment) {
  // Commands and the run both save; one at a time, so the newest state is written last.
  static std::mutex saving;
  // Kept across calls and shared by them, so it is used only while `saving` is held.
  static std::chrono::steady_clock::time_point workbookWritten;
  std::lock_guard turn(saving);
  std::optional<SheetJob> job;
  {
    std::lock_guard lock(dup.mu);
    job = dup.job;
  }
  // Without a job the save ends here, so result files written earlier stay on disk.
  if (auto saved = saveJobFile(kDupJobFile, job); !saved || !job) return saved;
  if (job->St.empty()) return {};
  RowTexts words, messages;
  // Goes by the statuses: a message kept for a row without a status does not reach the CSV or the
  // workbook.
  for (const auto& [row, status] : job->St) {
    words[row] = statusWord(status);
    messages[row] = SheetJob::at(job->Msg, row);
  }
  std::filesystem::path csv = dupResultCSVPath(*job);
  auto written = writeResultCSV(csv, job->Head.value_or(std::vector<std::string>{}), job->Rows, words, messages,
                                "DUP Status");
  if (!written) dup.app.log("warn", "%s", written.error());
  if (!workbookDue(moment, workbookWritten)) return {};

  std::vector<std::vector<std::string>> dateHeadings;
  for (const DupField& field : activeDupCfg(dup)->Fields)
    if (field.Type == "date") dateHeadings.push_back(field.Cols);
  JobWorkbook book{.first = std::move(words), .second = std::move(messages), .firstTitle = "DUP Status",
                   .toneFirst = true, .dateColumns = headingColumns(*job, dateHeadings), .doneLabel = "Applied",
                   .written = localTimestamp()};
  if (auto run = dup.app.lastRun(); run && run->kind == "dup") book.run = run;
  auto workbook = writeWorkbook(workbookPathOf(csv), jobWorkbookTable(*job, book));
  // Excel holding both files says so once.
  if (!workbook && (written || workbook.error() != written.error())) dup.app.log("warn", "%s", workbook.error());
  return {};
}

}  // namespace formiqa
