#pragma once
// The sheet job of the EXP Issue and Duplicate Reporting tools: one loaded spreadsheet with what was
// learnt about each row, saved as the tool's job file and mirrored into its result CSV.
#include "tools/sheet/row_state.h"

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

struct SheetJob {
  std::string Src;
  std::optional<std::vector<std::string>> Head;
  std::vector<std::vector<std::string>> Rows;
  int64_t Idx = 0;
  RowTexts Res;  // the row's result: the EXP Issue tool's EXP number
  RowStates St;
  RowTexts Msg;
  RowTexts Pdf;  // saved file name or failure text
  RowTexts Sub;  // the submissions ledger's id of the row's last press
  std::optional<std::map<std::string, bool>> Opt;
  std::optional<std::map<std::string, std::string>> Meta;
  // The name of the job's result file in Results/, chosen when the job was built; empty in a job
  // saved before jobs kept it, whose file is named after the source.
  std::string ResultFile;

  // Repairs a job just built or read: options default to {pdf: true}; no row is left "running".
  void fix();

  // Index of the first heading matching the first name that matches one (by `hnorm`); -1 if none.
  int64_t col(std::initializer_list<std::string_view> names) const;
  int64_t col(const std::vector<std::string>& names) const;

  // The entry of a per-row map; the empty text when the row has none.
  static const std::string& at(const RowTexts& map, int64_t row);
  // The row's state; none when the job has none for it.
  static RowState at(const RowStates& states, int64_t row);

  bool operator==(const SheetJob&) const = default;
};

// Heading text for comparison: "*" removed, lower case, white space runs as one space, trimmed.
std::string hnorm(std::string_view text);

// The column of a heading row as SheetJob::col finds it.
int64_t headingColumn(const std::vector<std::string>& head, std::initializer_list<std::string_view> names);
int64_t headingColumn(const std::vector<std::string>& head, const std::vector<std::string>& names);

// The row's cell at `col`; the empty text when the row is shorter or the column missing (-1).
const std::string& cellAt(const std::vector<std::string>& row, int64_t col);

nlohmann::json toJSON(const SheetJob& job);
// The job of a saved JSON value; none when a member has the wrong type.
std::optional<SheetJob> sheetJobFromJSON(const nlohmann::json& value);

}  // namespace formiqa
