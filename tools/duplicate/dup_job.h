#pragma once
// The duplicate job: the loaded sheet in an IssueJob, its EXP keys and dates, dup-job.json, the
// result CSV, the snapshot member "dup", and the commands dupLoad, dupGoto, dupClear, openDupPage.
#include "app/commands.h"
#include "tools/issue/issue_job.h"
#include "tools/issue/issue_files.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

inline constexpr const char* kDupJobFile = "dup-job.json";

// A row's EXP: AD code without leading zeros, serial padded to 6 digits, year as written.
struct DupKey {
  std::string AD;
  std::string Serial;
  std::string Year;
  std::string text() const { return AD + "-" + Serial + "-" + Year; }
};

// The EXP key of a row under the job's header.
DupKey dupKey(const IssueJob& job, const std::vector<std::string>& row);

// A cell as the portal's date, dd/mm/yyyy; none when it is not a date.
std::optional<std::string> toDMY(std::string_view text);

// The saved job of the last run, repaired; none when missing, unreadable or without rows.
std::optional<IssueJob> loadSavedDupJob();

// Results/<source's name>_DUP_Result.csv in the output folder.
std::filesystem::path dupResultCSVPath(const std::string& src);

// Saves the duplicate job (or removes its file) and writes its result CSV. Call without `mu` held.
// Fails as saveJob does.
std::expected<void, std::string> saveDup(App& app);

// The snapshot member "dup": null without a job. The caller holds `mu`.
nlohmann::json dupStateLocked(const App& app);

void addDupJobCommands(std::map<std::string, Command>& table);

}  // namespace formiqa
