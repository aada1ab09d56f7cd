/*
 * Builds a job by taking the headings off the rows, moving the result columns of a reloaded file
 * into the job's Res and St maps, and then finding the row at which a run starts.
 */
#include "tools/issue/issue_rows.h"

#include "tools/sheet/sheet_rows.h"
#include "tools/sheet/sheet_text.h"

namespace formiqa {

using nlohmann::json;

std::expected<SheetJob, std::string> buildIssueJob(const json& rows, const std::string& src, int64_t headerRows) {
  std::vector<std::vector<std::string>> all = sheetTexts(rows);
  int64_t count = static_cast<int64_t>(all.size());
  // A heading count out of range means no headings: 5 for a sheet of 3 rows gives 3 data rows.
  if (headerRows < 0 || headerRows > count) headerRows = 0;
  if (count - headerRows < 1) return std::unexpected("No data rows found");

  SheetJob job;
  job.Src = src;
  // Only the first heading row is kept; with headerRows 2 the second is dropped.
  if (headerRows >= 1) job.Head = std::move(all[0]);
  job.Rows.assign(std::make_move_iterator(all.begin() + headerRows), std::make_move_iterator(all.end()));
  job.fix();

  // A reloaded result file: its "EXP No" column gives the rows already created, and leaves the job
  // together with every column after it.
  if (job.Head) {
    std::optional<size_t> expCol;
    for (size_t j = 0; j < job.Head->size() && !expCol; ++j)
      if (lowerText(trimSpace((*job.Head)[j])) == "exp no") expCol = j;
    if (expCol) {
      unguardCells(job);
      size_t j = *expCol;
      for (size_t r = 0; r < job.Rows.size(); ++r) {
        auto& row = job.Rows[r];
        if (j < row.size() && !trimSpace(row[j]).empty()) {
          job.Res[static_cast<int64_t>(r)] = row[j];
          job.St[static_cast<int64_t>(r)] = RowState::done;
        }
        // The number is read before the cut, and a row that ends before the column stays as it is.
        if (row.size() > j) row.resize(j);
      }
      job.Head->resize(j);
    }
  }

  // If every row has its number, the last row is the current one.
  job.Idx = static_cast<int64_t>(job.Rows.size()) - 1;
  for (size_t r = 0; r < job.Rows.size(); ++r)
    if (SheetJob::at(job.Res, static_cast<int64_t>(r)).empty()) {
      job.Idx = static_cast<int64_t>(r);
      break;
    }
  return job;
}

}  // namespace formiqa
