#pragma once
// The rows of a spreadsheet as the page sends them, turned into the cells of a job.
#include "tools/sheet/sheet_job.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace formiqa {

// The rows the page sent as trimmed texts: anything but a list is no rows, a row that is not a list
// an empty row, null the empty text.
std::vector<std::vector<std::string>> sheetTexts(const nlohmann::json& rows);

// The clerk's own texts of a job read back from a result file (unguardedCell of every cell).
void unguardCells(SheetJob& job);

}  // namespace formiqa
