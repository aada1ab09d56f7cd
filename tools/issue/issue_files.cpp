#include "tools/issue/issue_files.h"

#include "app/files.h"
#include "tools/sheet/sheet_text.h"
#include "tools/issue/issue_tool.h"
#include "tools/issue/result_csv.h"

#include <algorithm>
#include <mutex>

namespace formiqa {

using nlohmann::json;

std::filesystem::path resultCSVPath(const std::string& src, std::string_view suffix) {
  std::string base = src;
  size_t dot = src.rfind('.');
  if (dot != std::string::npos && src.find_first_of("/\\", dot) == std::string::npos) base = src.substr(0, dot);
  return outDir() / "Results" / pathFromText(safeName(base) + std::string(suffix));
}

RowTexts statusColumn(const SheetJob& job) {
  RowTexts column;
  for (const auto& [row, status] : job.St) {
    std::string text = status;
    if (status == "done") {
      text = "Done";
    } else if (status == "failed") {
      const std::string& msg = SheetJob::at(job.Msg, row);
      text = msg.empty() ? "Failed" : "Failed: " + msg;
    } else if (status == "unverified") {
      text = "Check portal";
    } else if (status == "held") {
      text = "Held: " + SheetJob::at(job.Msg, row);
    }
    column[row] = std::move(text);
  }
  return column;
}

std::optional<SheetJob> loadSavedIssueJob() { return loadSavedJob(kIssueJobFile); }

std::optional<SheetJob> loadSavedJob(const std::string& file) {
  json saved;
  if (!loadJSON(file, saved)) return std::nullopt;
  std::optional<SheetJob> job = sheetJobFromJSON(saved);
  if (!job || job->Rows.empty()) return std::nullopt;
  job->fix();
  // A damaged file must not point the next run past the rows.
  job->Idx = std::clamp<int64_t>(job->Idx, 0, static_cast<int64_t>(job->Rows.size()) - 1);
  return job;
}

std::expected<void, std::string> saveJobFile(const std::string& file, const std::optional<SheetJob>& job) {
  if (job) return saveJSON(file, toJSON(*job));
  std::error_code ignored;
  std::filesystem::remove(dataDir() / file, ignored);
  return {};
}

std::expected<void, std::string> saveJob(IssueTool& issue) {
  // Runs and commands both save; one at a time, each copying the job only once it is its turn, so
  // the newest state is written last.
  static std::mutex saving;
  std::lock_guard turn(saving);
  std::optional<SheetJob> job;
  {
    std::lock_guard lock(issue.mu);
    job = issue.job;
  }
  if (auto saved = saveJobFile(kIssueJobFile, job); !saved || !job) return saved;
  if (job->Res.empty() && job->St.empty()) return {};
  auto written = writeResultCSV(resultCSVPath(job->Src), job->Head.value_or(std::vector<std::string>{}), job->Rows,
                                job->Res, statusColumn(*job), "EXP No");
  if (!written) issue.app.log("warn", "%s", written.error());
  return {};
}

}  // namespace formiqa
