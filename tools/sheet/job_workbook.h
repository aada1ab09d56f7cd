#pragma once
// A sheet tool's result workbook: the job's rows with the two added columns of its result CSV, each
// column typed by what it holds, the status cells coloured, and a summary of the job.
#include "app/run_record.h"
#include "tools/sheet/result_workbook.h"
#include "tools/sheet/sheet_job.h"

#include <optional>
#include <set>
#include <string>

namespace formiqa {

struct JobWorkbook {
  RowTexts first{}, second{};  // the added columns, as the result CSV has them
  std::string firstTitle{};  // the second is "Status"
  bool toneFirst = false;  // whether the first added column, not "Status", is coloured by status
  std::set<int64_t> textColumns{};  // sheet columns whose numbers name something: always text
  std::set<int64_t> dateColumns{};  // sheet columns of dates
  std::string doneLabel{};          // the summary's word for a row done: "Created", "Applied"
  std::optional<RunRecord> run{};   // the tool's latest run, when there has been one
  std::string written{};            // when the workbook is written, as localTimestamp gives it
};

// The result table: the heading padded to the widest row, then firstTitle and "Status"; a column
// is text when the tool or its heading says so, else a date column, else automatic; the added
// columns are text. The summary: source, run times, counts by status (rows without an ending
// status are pending), the number of rows and the version of Formiqa.
WorkbookTable jobWorkbookTable(const SheetJob& job, const JobWorkbook& parts);

// The job's sheet columns of the date fields, by heading, for the duplicate tool's map; the issue
// tool maps by column index.
std::set<int64_t> headingColumns(const SheetJob& job, const std::vector<std::vector<std::string>>& headings);

}  // namespace formiqa
