#pragma once
// The issue job: one loaded spreadsheet with what was learnt about each row, saved in
// issue-job.json and mirrored into the result CSV.
#include "tools/issue/filler_cfg.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

class App;

inline constexpr const char* kIssueJobFile = "issue-job.json";

using RowTexts = std::map<int64_t, std::string>;  // row index → text

struct IssueJob {
  std::string Src;
  std::optional<std::vector<std::string>> Head;
  std::vector<std::vector<std::string>> Rows;
  int64_t Idx = 0;
  RowTexts Res;  // EXP number
  RowTexts St;   // status: "running", "done", "failed", "unverified", "pending" or empty
  RowTexts Msg;
  RowTexts Pdf;  // saved file name or failure text
  std::optional<std::map<std::string, bool>> Opt;
  std::optional<std::map<std::string, std::string>> Meta;

  // Repairs a job just built or read: options default to {pdf: true}; no row is left "running".
  void fix();

  // Index of the first heading matching the first name that matches one (by `hnorm`); -1 if none.
  int64_t col(std::initializer_list<std::string_view> names) const;

  // The entry of a per-row map; the empty text when the row has none.
  static const std::string& at(const RowTexts& map, int64_t row);

  bool operator==(const IssueJob&) const = default;
};

// Heading text for comparison: "*" removed, lower case, white space runs as one space, trimmed.
std::string hnorm(std::string_view text);

nlohmann::json toJSON(const IssueJob& job);
// The job of a saved JSON value; none when a member has the wrong type.
std::optional<IssueJob> issueJobFromJSON(const nlohmann::json& value);

// The rows the page sent as trimmed texts: anything but a list is no rows, a row that is not a list
// an empty row, null the empty text.
std::vector<std::vector<std::string>> sheetTexts(const nlohmann::json& rows);

// The rows the page sent turned into a job: cells as trimmed texts, heading rows taken off, an
// "EXP No" column of a reloaded result file read back. Fails with "No data rows found".
std::expected<IssueJob, std::string> buildIssueJob(const nlohmann::json& rows, const std::string& src,
                                                   int64_t headerRows);

// Results/<safeName of the source without extension><suffix> in the output folder.
std::filesystem::path resultCSVPath(const std::string& src, std::string_view suffix = "_with_EXP_No.csv");

// The result CSV's "Status" text of every row that has a status.
RowTexts statusColumn(const IssueJob& job);

// The saved job of the last run, repaired; none when missing, unreadable or without rows.
std::optional<IssueJob> loadSavedIssueJob();
// The same for a job file of another tool in the data folder.
std::optional<IssueJob> loadSavedJob(const std::string& file);

// Saves the current job (or removes its file when there is none) and rewrites its result CSV.
// Call without `mu` held; saves run one at a time. Fails when the job file could not be written,
// with a text naming it and the system's reason; CSV problems are logged.
std::expected<void, std::string> saveJob(App& app);

// The snapshot member `issue`: null without a job. The caller holds `mu`.
nlohmann::json issueStateLocked(const App& app);
// The same member as the JSON text scriptJSON would make of it, built without the JSON tree.
// The caller holds `mu`.
std::string issueStateTextLocked(const App& app);

}  // namespace formiqa
