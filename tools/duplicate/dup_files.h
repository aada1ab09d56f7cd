#pragma once
// The duplicate tool's files: the job in dup-job.json, its result CSV, and the remembered address
// of the Duplicate Reporting page in dup-url.json.
#include "tools/sheet/save_moment.h"
#include "tools/sheet/sheet_job.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

class DupTool;

inline constexpr const char* kDupJobFile = "dup-job.json";
inline constexpr const char* kDupURLFile = "dup-url.json";

// The saved job of the last run, repaired; none when missing, unreadable or without rows.
std::optional<SheetJob> loadSavedDupJob();

// The saved page address, its page and session parts only; empty when missing or not a text.
std::string loadSavedDupURL();

inline constexpr std::string_view kDupResultSuffix = "_DUP_Result.csv";

// The job's result file in Results/ of the output folder: the name kept with the job, or for a job
// saved without one, <source's name>_DUP_Result.csv.
std::filesystem::path dupResultCSVPath(const SheetJob& job);

// Saves the duplicate job (or removes its file) and writes its result CSV, and its workbook when
// `moment` makes it due. Call without the part's `mu` held. Fails as saveJob does; a result file
// that cannot be written is a warning.
std::expected<void, std::string> saveDup(DupTool& dup, SaveMoment moment = SaveMoment::settled);

}  // namespace formiqa
