/*
 * Decides where a sheet job's results go and keeps the job itself on disk between runs.
 * newResultFile picks a free name for a new job; jobResultPath later turns the name stored in the
 * job back into a path, or derives one from the source. readSavedJob tells an absent job from an
 * unreadable one: loadSavedJob treats both as none, while restoreSavedJob moves the unreadable
 * file aside and logs it.
 */
#include "tools/sheet/job_files.h"

#include "app/app.h"
#include "app/files.h"
#include "app/log_file.h"
#include "app/open_path.h"
#include "tools/sheet/result_csv.h"
#include "tools/sheet/result_workbook.h"

#include <algorithm>
#include <mutex>

namespace formiqa {

namespace {

// A name that stays inside Results/: nothing of a path in it.
bool isPlainFileName(const std::string& name) {
  // Besides separators and characters Windows forbids, this refuses control characters and names
  // made of dots alone, such as "..". The cast matters where char is signed: bytes of UTF-8
  // letters would be negative and count as below 32.
  return !name.empty() && name.find_first_of("\\/:*?\"<>|") == std::string::npos &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }) &&
         name.find_first_not_of('.') != std::string::npos;
}

std::string sourceBase(const std::string& src) {
  std::string base = src;
  size_t dot = src.rfind('.');
  // A dot counts as the start of an extension when no separator follows it: "orders.xlsx" loses
  // its ending, "v1.2/orders" does not.
  if (dot != std::string::npos && src.find_first_of("/\\", dot) == std::string::npos) base = src.substr(0, dot);
  return safeName(base);
}

std::filesystem::path resultsFolder() { return outDir() / "Results"; }

// The CSV's name, or its workbook's: a clerk who keeps only the workbook keeps a job's record too.
bool taken(const std::string& name) {
  std::error_code error;
  std::filesystem::path file = resultsFolder() / pathFromText(name);
  // symlink_status looks at the link itself, so a link whose target is gone still takes the name.
  return std::filesystem::exists(std::filesystem::symlink_status(file, error)) ||
         std::filesystem::exists(std::filesystem::symlink_status(workbookPathOf(file), error));
}

}  // namespace

std::filesystem::path resultCSVPath(const std::string& src, std::string_view suffix) {
  return resultsFolder() / pathFromText(sourceBase(src) + std::string(suffix));
}

// With source "orders.xlsx", suffix "_r.csv" and stamp "2026-12-17 14:05:09", the names tried are
// "orders_r.csv", "orders 2026-12-17 14-05-09_r.csv", then the same with " (2)" before the suffix.
// Pasted rows start at the dated name.
std::string newResultFile(const std::string& src, std::string_view suffix, bool pasted, std::string_view stamp) {
  std::string base = sourceBase(src);
  std::string name = base + std::string(suffix);
  if (!pasted && !taken(name)) return name;
  std::string dated = base + " " + std::string(stamp);
  // Windows allows no colon in a file name, and isPlainFileName would refuse it, sending
  // jobResultPath to the undated name.
  std::replace(dated.begin(), dated.end(), ':', '-');
  name = dated + std::string(suffix);
  for (int n = 2; taken(name); ++n) name = dated + " (" + std::to_string(n) + ")" + std::string(suffix);
  return name;
}

std::filesystem::path jobResultPath(const SheetJob& job, std::string_view suffix) {
  // The name may come from a saved file, so it is tested again here; an empty one or one with a
  // path in it falls back to the source's name.
  if (isPlainFileName(job.ResultFile)) return resultsFolder() / pathFromText(job.ResultFile);
  return resultCSVPath(job.Src, suffix);
}

RowTexts statusColumn(const SheetJob& job) {
  RowTexts column;
  for (const auto& [row, status] : job.St) {
    // States not named below keep this text.
    std::string text(rowStateText(status));
    if (status == RowState::done) {
      text = "Done";
    } else if (status == RowState::failed) {
      const std::string& msg = SheetJob::at(job.Msg, row);
      text = msg.empty() ? "Failed" : "Failed: " + msg;
    } else if (status == RowState::unverified) {
      text = "Check portal";
    } else if (status == RowState::held) {
      text = "Held: " + SheetJob::at(job.Msg, row);
    }
    column[row] = std::move(text);
  }
  return column;
}

void showResults(std::mutex& mu, const std::optional<SheetJob>& job, std::string_view suffix) {
  std::optional<std::filesystem::path> book;
  {
    // job is read inside this block alone; the path is copied out so that the disk and folder
    // calls run without the lock.
    std::lock_guard lock(mu);
    if (job) book = workbookPathOf(jobResultPath(*job, suffix));
  }
  std::error_code ignored;
  if (book && std::filesystem::is_regular_file(*book, ignored))
    return showInFolder(pathText(std::filesystem::absolute(*book, ignored)));
  std::filesystem::create_directories(resultsFolder(), ignored);
  openPath(pathText(resultsFolder()));
}

std::expected<std::optional<SheetJob>, std::string> readSavedJob(const std::string& file) {
  auto saved = readSavedJSON(file);
  if (!saved) return std::unexpected(saved.error());
  if (!*saved) return std::nullopt;
  std::optional<SheetJob> job = sheetJobFromJSON(**saved);
  if (!job) return std::unexpected("not a job as Formiqa saves it");
  // Must precede the clamp below: without rows its upper bound would be -1, under the lower bound
  // 0, which std::clamp does not allow.
  if (job->Rows.empty()) return std::nullopt;
  job->fix();
  // A damaged file must not point the next run past the rows.
  job->Idx = std::clamp<int64_t>(job->Idx, 0, static_cast<int64_t>(job->Rows.size()) - 1);
  return job;
}

std::optional<SheetJob> loadSavedJob(const std::string& file) { return readSavedJob(file).value_or(std::nullopt); }

std::optional<SheetJob> restoreSavedJob(App& app, const std::string& file) {
  auto saved = readSavedJob(file);
  if (saved) return *saved;
  // Moved before anything is saved again, since a save under the same name would overwrite the
  // file. Either way the tool starts without a job.
  auto aside = moveAsideUnreadable(dataDir() / file);
  if (aside)
    app.log("warn", "The saved job %s could not be read (%s); it is kept as %s", file, saved.error(),
            pathText(aside->filename()));
  else
    app.log("warn", "The saved job %s could not be read (%s), nor moved aside (%s): the next save replaces it", file,
            saved.error(), aside.error());
  return std::nullopt;
}

// Having no job is a state to save too: the file is removed so that the old job does not come back
// at the next start.
std::expected<void, std::string> saveJobFile(const std::string& file, const std::optional<SheetJob>& job) {
  if (job) return saveJSON(file, toJSON(*job));
  std::error_code ignored;
  std::filesystem::remove(dataDir() / file, ignored);
  return {};
}

}  // namespace formiqa
