#pragma once
// A sheet tool's files: its saved job in the data folder and its result file in Results/.
#include "tools/sheet/sheet_job.h"

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

class App;

// Results/<safeName of the source without extension><suffix> in the output folder: the result file
// of a job saved before jobs kept a name of their own.
std::filesystem::path resultCSVPath(const std::string& src, std::string_view suffix);

// The result file's name for a job built now, so that it never takes an earlier job's file: the
// name resultCSVPath gives while Results/ has no file of that name and the rows were not pasted;
// else with the date and time `stamp` ("2026-12-17 14:05:09", written 14-05-09) after the source's
// name, and " (2)", " (3)"… after that while it is taken too.
std::string newResultFile(const std::string& src, std::string_view suffix, bool pasted, std::string_view stamp);

// The job's result file: Results/<the name kept with the job>; resultCSVPath for a job without one.
std::filesystem::path jobResultPath(const SheetJob& job, std::string_view suffix);

// The result CSV's "Status" text of every row that has a status.
RowTexts statusColumn(const SheetJob& job);

// The saved job of `file` in the data folder, repaired; none when there is no file or no rows. A
// file that cannot be read or parsed fails with the reason.
std::expected<std::optional<SheetJob>, std::string> readSavedJob(const std::string& file);
// The same, with none for a file that cannot be read or parsed.
std::optional<SheetJob> loadSavedJob(const std::string& file);

// The saved job at start. A file that cannot be read or parsed is moved aside as
// <file>.unreadable-<date> and the log says so, so the next save never replaces it.
std::optional<SheetJob> restoreSavedJob(App& app, const std::string& file);

// Writes the job to `file` in the data folder, or removes the file when there is no job.
std::expected<void, std::string> saveJobFile(const std::string& file, const std::optional<SheetJob>& job);

// Shows the job's result workbook selected in the Results folder, or the folder when there is no
// job or no workbook yet (made if missing). Holds `mu`, the tool's lock guarding `job`, only while
// it names the file.
void showResults(std::mutex& mu, const std::optional<SheetJob>& job, std::string_view suffix);

}  // namespace formiqa
