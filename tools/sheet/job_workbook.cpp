/*
 * Turns a sheet job into the table of its result workbook. The sheet's own columns come first,
 * padded to one width, and the two added columns follow, so every index from that width on belongs
 * to an added column. One pass over the rows fills cells, tones and status counts together, and
 * the counts then go into the summary. The job is only read; rows are copied before they are
 * widened.
 */
#include "tools/sheet/job_workbook.h"

#include "app/log_file.h"
#include "app/version.h"

#include <algorithm>

namespace formiqa {

namespace {

// Pending, running, held and stateless rows all stay uncoloured.
RowTone toneOf(RowState status) {
  if (status == RowState::done) return RowTone::good;
  if (status == RowState::failed) return RowTone::bad;
  if (status == RowState::unverified) return RowTone::unsure;
  if (status == RowState::skip) return RowTone::skipped;
  return RowTone::none;
}

// A time of zero or less means there is none, and gives an empty cell instead of a date in 1970.
std::string when(int64_t millis) { return millis > 0 ? localTimestamp(millis) : ""; }

}  // namespace

WorkbookTable jobWorkbookTable(const SheetJob& job, const JobWorkbook& parts) {
  WorkbookTable table;
  // A row may be longer than the heading, or the heading may be missing, so the widest of them all
  // sets the width.
  size_t width = job.Head ? job.Head->size() : 0;
  for (const auto& row : job.Rows) width = std::max(width, row.size());
  table.head = job.Head.value_or(std::vector<std::string>{});
  table.head.resize(width);
  table.head.push_back(parts.firstTitle);
  table.head.push_back("Status");
  for (size_t c = 0; c < table.head.size(); ++c) {
    auto column = static_cast<int64_t>(c);
    ColumnKind kind = headingKind(table.head[c]);
    // The order decides: text wins over a date, and a date column counts only where the heading
    // itself settled nothing. The added columns are text whatever their titles suggest.
    if (c >= width || parts.textColumns.contains(column)) kind = ColumnKind::text;
    else if (kind == ColumnKind::automatic && parts.dateColumns.contains(column)) kind = ColumnKind::date;
    table.kinds.push_back(kind);
  }
  // With five sheet columns the first added column has index 5 and "Status" index 6.
  table.toneColumn = static_cast<int64_t>(parts.toneFirst ? width : width + 1);

  int64_t done = 0, failed = 0, unverified = 0, skipped = 0;
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    auto index = static_cast<int64_t>(r);
    std::vector<std::string> row = job.Rows[r];
    // Short rows are padded first, or the added cells would land under the wrong headings.
    row.resize(width);
    row.push_back(SheetJob::at(parts.first, index));
    row.push_back(SheetJob::at(parts.second, index));
    table.rows.push_back(std::move(row));
    RowState status = SheetJob::at(job.St, index);
    table.tones.push_back(toneOf(status));
    done += status == RowState::done;
    failed += status == RowState::failed;
    unverified += status == RowState::unverified;
    skipped += status == RowState::skip;
  }
  auto total = static_cast<int64_t>(job.Rows.size());
  // A test run leaves both times blank, as if there had been no run.
  bool ran = parts.run && !parts.run->test;
  table.summary = {
      {"Source", job.Src},
      {"Run started", ran ? when(parts.run->startedAt) : ""},
      {"Last row ended", ran ? when(parts.run->lastRowAt) : ""},
      {"Written", parts.written},
      {parts.doneLabel, std::to_string(done)},
      {"Failed", std::to_string(failed)},
      {"Unverified", std::to_string(unverified)},
      {"Skipped", std::to_string(skipped)},
      {"Pending", std::to_string(total - done - failed - unverified - skipped)},
      {"Rows", std::to_string(total)},
      {"Formiqa version", kVersion},
  };
  return table;
}

// A heading that is not in the sheet gives a negative column and is left out; two lists that find
// the same column give it once.
std::set<int64_t> headingColumns(const SheetJob& job, const std::vector<std::vector<std::string>>& headings) {
  std::set<int64_t> columns;
  for (const auto& names : headings)
    if (int64_t column = job.col(names); column >= 0) columns.insert(column);
  return columns;
}

}  // namespace formiqa
