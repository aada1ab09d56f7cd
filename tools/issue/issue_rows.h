#pragma once
// The rows of a loaded spreadsheet or pasted text turned into an issue job.
#include "tools/sheet/sheet_job.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <vector>

namespace formiqa {

// The rows the page sent turned into a job: cells as trimmed texts, heading rows taken off, an
// "EXP No" column of a reloaded result file read back, and its cells unguarded. Fails with "No data rows found".
std::expected<SheetJob, std::string> buildIssueJob(const nlohmann::json& rows, const std::string& src,
                                                   int64_t headerRows);

}  // namespace formiqa
