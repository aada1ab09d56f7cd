#pragma once
// The result workbook (.xlsx) beside a result CSV: the same rows for the clerk to open in Excel, each
// cell typed by what its text means, so Excel neither rounds an EXP number nor drops a leading zero,
// reads a text as a date or runs a cell as a formula.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace formiqa {

// How a column's cells are written.
enum class ColumnKind {
  automatic,  // a plain decimal (no leading zero, at most 15 significant digits) as a number, else text
  text,       // always text: numbers that name something (EXP, contract, invoice, codes, serials)
  date,       // DD/MM/YYYY of a real day as a date shown DD/MM/YYYY, else text
};

// The colour of a row's status cell.
enum class RowTone { none, good, bad, unsure, skipped };

struct WorkbookTable {
  std::vector<std::string> head{};             // the heading row, bold and frozen, with a filter
  std::vector<std::vector<std::string>> rows{};  // the data rows, all of the heading's width
  std::vector<ColumnKind> kinds{};             // per column; a column without one is automatic
  std::vector<RowTone> tones{};                // per row; a row without one has no colour
  int64_t toneColumn = -1;                     // the column coloured by the rows' tones
  // The second sheet, "Summary", when there are lines: one label and value each; a value that is a
  // plain decimal is written as a number.
  std::vector<std::pair<std::string, std::string>> summary{};
};

// A cell as the workbook holds it.
struct WorkbookCell {
  enum class Type { text, number, date } type = Type::text;
  double number = 0;
  int year = 0, month = 0, day = 0;
};
WorkbookCell workbookCell(std::string_view text, ColumnKind kind);

// The kind a heading asks for whatever the column holds: text for headings that name an identifier
// (a word such as No, Number, Code, Serial, Contract, LC, EXP, ID or ADSCODE), else automatic.
ColumnKind headingKind(std::string_view heading);

// Writes the workbook and puts it in place of `path` as writeResultFile does: a workbook another
// program holds fails with kResultFileLocked and the old file stays.
std::expected<void, std::string> writeWorkbook(const std::filesystem::path& path, const WorkbookTable& table);

// The workbook's path beside a result CSV: the same name ending in .xlsx.
std::filesystem::path workbookPathOf(const std::filesystem::path& csvPath);

}  // namespace formiqa
