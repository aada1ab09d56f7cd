#pragma once
// The issue job: one loaded spreadsheet with what was learnt about each row, saved in
// issue-job.json and mirrored into the result CSV.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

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

// The rows a run from the job's current row goes through before it has worked on `limit` of them:
// every row without an EXP number. An unverified row among them is passed over, not worked on.
int64_t rowsToIssue(const IssueJob& job, int64_t limit);

// Heading text for comparison: "*" removed, lower case, white space runs as one space, trimmed.
std::string hnorm(std::string_view text);

nlohmann::json toJSON(const IssueJob& job);
// The job of a saved JSON value; none when a member has the wrong type.
std::optional<IssueJob> issueJobFromJSON(const nlohmann::json& value);

}  // namespace formiqa
