/*
 * Builds a job's cells from the JSON rows of the page, and takes the headings and cells of a job
 * through unguardedCell in place.
 */
#include "tools/sheet/sheet_rows.h"

#include "tools/sheet/result_csv.h"
#include "tools/sheet/sheet_text.h"

namespace formiqa {

using nlohmann::json;

std::vector<std::vector<std::string>> sheetTexts(const json& rows) {
  std::vector<std::vector<std::string>> all;
  if (rows.is_array()) {
    all.reserve(rows.size());
    for (const json& row : rows) {
      auto& cells = all.emplace_back();
      // The empty row is already in the list, so the rows after it keep their indexes.
      if (!row.is_array()) continue;
      cells.reserve(row.size());
      for (const json& value : row) cells.push_back(trimSpace(valueText(value)));
    }
  }
  return all;
}

void unguardCells(SheetJob& job) {
  auto unguard = [](std::vector<std::string>& cells) {
    for (std::string& cell : cells) cell = unguardedCell(cell);
  };
  if (job.Head) unguard(*job.Head);
  for (auto& row : job.Rows) unguard(row);
}

}  // namespace formiqa
