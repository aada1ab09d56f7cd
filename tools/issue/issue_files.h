#pragma once
// The EXP Issue job's files: issue-job.json in the data folder and its result files in Results/.
#include "tools/sheet/job_files.h"
#include "tools/sheet/save_moment.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

class IssueTool;

inline constexpr const char* kIssueJobFile = "issue-job.json";
inline constexpr std::string_view kIssueResultSuffix = "_with_EXP_No.csv";

// The saved EXP Issue job, as loadSavedJob reads it.
std::optional<SheetJob> loadSavedIssueJob();

// Saves the tool's current job (or removes its file when there is none) and rewrites its result
// CSV, and its workbook when `moment` makes it due. Call without the tool's `mu` held; saves run
// one at a time. Fails when the job file could not be written, with a text naming it and the
// system's reason; result file problems are logged.
std::expected<void, std::string> saveJob(IssueTool& issue, SaveMoment moment = SaveMoment::settled);

}  // namespace formiqa
