/*
 * Turns the download list into the table of a result workbook and names the file it belongs in.
 * One pass over the rows settles each row's status text, colour and file name and counts the
 * outcomes; the summary is built from those counts afterwards.
 */
#include "tools/download/dl_workbook.h"

#include "app/files.h"
#include "app/log_file.h"
#include "app/version.h"
#include "tools/download/dl_run.h"

#include <algorithm>

namespace formiqa {

WorkbookTable dlWorkbookTable(const std::vector<DlRow>& rows, const std::optional<RunRecord>& run,
                              const std::string& written) {
  WorkbookTable table{.head = {"EXP No", "Invoice No", "File", "Status"}, .toneColumn = 3};
  // Text columns keep the 18-digit EXP number whole: a spreadsheet number holds about 15
  // significant digits.
  table.kinds.assign(table.head.size(), ColumnKind::text);
  int64_t done = 0, failed = 0;
  for (const DlRow& row : rows) {
    std::string status = "Pending";
    RowTone tone = RowTone::none;
    if (row.Status == RowState::done) {
      status = "Done", tone = RowTone::good, ++done;
    } else if (row.Status == RowState::failed) {
      status = row.Msg.empty() ? "Failed" : "Failed: " + row.Msg, tone = RowTone::bad, ++failed;
    }
    // A done row without File shows its Msg instead. A failed row's Msg is the reason for the
    // failure, so it must not reach this column.
    std::string file = !row.File.empty() ? row.File : row.Status == RowState::done ? row.Msg : "";
    table.rows.push_back({exp18(row), row.Inv, file, status});
    table.tones.push_back(tone);
  }
  // A record of another kind counts as no run, which leaves both times empty.
  bool ran = run && run->kind == "dl";
  auto total = static_cast<int64_t>(rows.size());
  table.summary = {
      {"Source", "EXP Download list"},
      {"Run started", ran ? localTimestamp(run->startedAt) : ""},
      {"Last row ended", ran && run->lastRowAt > 0 ? localTimestamp(run->lastRowAt) : ""},
      {"Written", written},
      {"Saved", std::to_string(done)},
      {"Failed", std::to_string(failed)},
      {"Pending", std::to_string(total - done - failed)},
      {"Rows", std::to_string(total)},
      {"Formiqa version", kVersion},
  };
  return table;
}

std::filesystem::path dlWorkbookPath(std::string_view stamp) {
  std::string name = "EXP Download " + std::string(stamp);
  // Windows allows no colon in a file name: "10:30" becomes "10-30".
  std::replace(name.begin(), name.end(), ':', '-');
  return outDir() / "Results" / pathFromText(name + ".xlsx");
}

}  // namespace formiqa
