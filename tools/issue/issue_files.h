#pragma once
// The issue job's files: issue-job.json in the data folder and the result CSV beside the results.
#include "tools/sheet/sheet_job.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

class IssueTool;

inline constexpr const char* kIssueJobFile = "issue-job.json";

// Results/<safeName of the source without extension><suffix> in the output folder.
std::filesystem::path resultCSVPath(const std::string& src, std::string_view suffix = "_with_EXP_No.csv");

// The result CSV's "Status" text of every row that has a status.
RowTexts statusColumn(const SheetJob& job);

// The saved job of the last run, repaired; none when missing, unreadable or without rows.
std::optional<SheetJob> loadSavedIssueJob();
// The same for a job file of another tool in the data folder.
std::optional<SheetJob> loadSavedJob(const std::string& file);

// Writes the job to `file` in the data folder, or removes the file when there is no job.
std::expected<void, std::string> saveJobFile(const std::string& file, const std::optional<SheetJob>& job);

// Saves the tool's current job (or removes its file when there is none) and rewrites its result
// CSV. Call without the tool's `mu` held; saves run one at a time. Fails when the job file could not be written,
// with a text naming it and the system's reason; CSV problems are logged.
std::expected<void, std::string> saveJob(IssueTool& issue);

}  // namespace formiqa
