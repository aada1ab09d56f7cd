/*
 * Turns a table of strings into an .xlsx file and puts it in place of the target in one step.
 * writeWorkbook has libxlsxwriter build a draft in the temporary folder, reads the draft's bytes
 * back, deletes it and hands the bytes to writeResultFile, so a failed draft never touches the old
 * workbook. The data cells and the summary values pass through workbookCell, which decides between
 * number, date and text. The library runs in its constant-memory mode, so a sheet has to be filled
 * row by row from the top.
 */
#include "tools/sheet/result_workbook.h"

#include "common/file_writes.h"
#include "common/text_format.h"
#include "common/utf8_text.h"
#include "tools/sheet/result_csv.h"
#include "tools/sheet/sheet_text.h"

#include <re2/re2.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <random>
#include <set>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCellBytes = 32767;  // the longest text a cell holds
// Column widths in characters, the unit worksheet_set_column takes.
constexpr double kNarrowest = 8, kWidest = 60;

// The pattern refuses a leading zero, a plus sign, an exponent and a bare point, so "0002859" and
// "1e5" stay text. Digits are counted from the first that is not zero: "0.25" gives "025" and
// counts as 2. Zeros at the end do count.
bool isPlainDecimal(std::string_view text) {
  static const RE2 decimal(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?)");
  if (!RE2::FullMatch(text, decimal)) return false;
  // Digits past the 15th are lost in a number: those cells stay text.
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  size_t first = digits.find_first_not_of('0');
  // Only zeros, as in "0.00", leave no significant digit to count from, and the text passes as a
  // number.
  return first == std::string::npos || digits.size() - first <= 15;
}

// The month is tested before days[month - 1] is read, which keeps the index inside the table.
// February stands there with 29 days and the last line takes the 29th away outside leap years:
// 29/02/2028 passes, 29/02/2026 does not. Excel's dates begin in 1900, hence the lower bound.
bool realDay(int year, int month, int day) {
  static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day <= 28 || leap;
}

// Counts the UTF-8 bytes that do not continue a character (10xxxxxx), so a Bengali letter of three
// bytes counts as one.
size_t characters(std::string_view text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// Wide enough for the heading and the longest cell, within bounds.
std::vector<double> columnWidths(const WorkbookTable& table) {
  std::vector<double> widths(table.head.size(), kNarrowest);
  auto widen = [&](size_t col, std::string_view text) {
    // Two characters of room are added, then the bounds apply: a 5-letter text asks for 7 and gets
    // 8, one of 70 gets 60. Cells beyond the heading's width are passed over.
    if (col < widths.size()) widths[col] = std::min(kWidest, std::max(widths[col], characters(text) + 2.0));
  };
  for (size_t c = 0; c < table.head.size(); ++c) widen(c, table.head[c]);
  for (const auto& row : table.rows)
    for (size_t c = 0; c < row.size(); ++c) widen(c, row[c]);
  return widths;
}

// A name of its own in the temporary folder, for libxlsxwriter to write to before the file moves in.
fs::path scratchPath(const fs::path& folder) {
  // The counter keeps the drafts of one process apart, also between threads, and the random number
  // those of different processes sharing the folder.
  static std::atomic<uint64_t> count{0};
  static const uint64_t run = std::random_device{}();
  return folder / strf("formiqa-workbook-%d-%d.xlsx", static_cast<int64_t>(run % 1000000000),
                                          static_cast<int64_t>(++count));
}

// The workbook owns these formats and workbook_close frees them, so the pointers must not be used
// after it.
struct Formats {
  lxw_format* heading;
  lxw_format* date;
  lxw_format* label;
  // Indexed by the enum's value, so the size must cover the last RowTone. Entry 0, for none, stays
  // null.
  lxw_format* tone[5];  // by RowTone; none has none
  // A cell takes one format only, so a coloured date needs the fill and the date pattern together.
  lxw_format* toneDate[5];
};

lxw_format* filled(lxw_workbook* book, uint32_t colour, bool date) {
  lxw_format* format = workbook_add_format(book);
  format_set_bg_color(format, colour);
  if (date) format_set_num_format(format, "dd/mm/yyyy");
  return format;
}

Formats addFormats(lxw_workbook* book) {
  Formats f{};
  f.heading = workbook_add_format(book);
  format_set_bold(f.heading);
  format_set_bottom(f.heading, LXW_BORDER_THIN);
  f.date = workbook_add_format(book);
  format_set_num_format(f.date, "dd/mm/yyyy");
  f.label = workbook_add_format(book);
  format_set_bold(f.label);
  // Excel's own good, bad and neutral fills, and a grey for rows passed over.
  const std::pair<RowTone, uint32_t> colours[] = {
      {RowTone::good, 0xC6EFCE}, {RowTone::bad, 0xFFC7CE}, {RowTone::unsure, 0xFFEB9C}, {RowTone::skipped, 0xD9D9D9}};
  for (auto [tone, colour] : colours) {
    f.tone[static_cast<int>(tone)] = filled(book, colour, false);
    f.toneDate[static_cast<int>(tone)] = filled(book, colour, true);
  }
  return f;
}

// `plain` serves numbers and text and may be null; `date` serves real days only. Text goes through
// worksheet_write_string, which keeps "=1+1" a string instead of making it a formula.
lxw_error writeCell(lxw_worksheet* sheet, uint32_t row, uint16_t col, const std::string& text, ColumnKind kind,
                    lxw_format* plain, lxw_format* date) {
  WorkbookCell cell = workbookCell(text, kind);
  if (cell.type == WorkbookCell::Type::number) return worksheet_write_number(sheet, row, col, cell.number, plain);
  if (cell.type == WorkbookCell::Type::date) {
    lxw_datetime day{cell.year, cell.month, cell.day, 0, 0, 0};
    return worksheet_write_datetime(sheet, row, col, &day, date);
  }
  // An empty cell is written only when it has a format to show, such as the colour of a status.
  if (text.empty()) return plain ? worksheet_write_blank(sheet, row, col, plain) : LXW_NO_ERROR;
  return worksheet_write_string(sheet, row, col, firstChars(text, kCellBytes).c_str(), plain);
}

lxw_error writeResults(lxw_workbook* book, const WorkbookTable& table, const Formats& f) {
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Results");
  std::vector<double> widths = columnWidths(table);
  for (size_t c = 0; c < widths.size(); ++c)
    worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr);
  for (size_t c = 0; c < table.head.size(); ++c)
    if (auto e = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), firstChars(table.head[c], kCellBytes).c_str(),
                                        f.heading))
      return e;
  worksheet_freeze_panes(sheet, 1, 0);
  // Without headings size() - 1 would wrap round to a huge column number. Row 0 is the heading, so
  // the last filtered row is rows.size().
  if (!table.head.empty())
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(table.rows.size()),
                         static_cast<lxw_col_t>(table.head.size() - 1));
  // Row r of the table lands on sheet row r + 1, below the heading. The order must stay ascending,
  // because the library has already flushed the earlier rows.
  for (size_t r = 0; r < table.rows.size(); ++r) {
    RowTone tone = r < table.tones.size() ? table.tones[r] : RowTone::none;
    const auto& row = table.rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      ColumnKind kind = c < table.kinds.size() ? table.kinds[c] : ColumnKind::automatic;
      // A toneColumn of -1 equals no column index, so nothing is coloured.
      bool toned = tone != RowTone::none && static_cast<int64_t>(c) == table.toneColumn;
      lxw_format* plain = toned ? f.tone[static_cast<int>(tone)] : nullptr;
      lxw_format* date = toned ? f.toneDate[static_cast<int>(tone)] : f.date;
      if (auto e = writeCell(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), row[c], kind, plain, date))
        return e;
    }
  }
  return LXW_NO_ERROR;
}

// Values are written as automatic, so a count such as "12" becomes a number Excel can add up,
// while labels stay text.
lxw_error writeSummary(lxw_workbook* book, const WorkbookTable& table, const Formats& f) {
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Summary");
  double widths[2] = {kNarrowest, kNarrowest};
  for (const auto& [label, value] : table.summary) {
    widths[0] = std::min(kWidest, std::max(widths[0], characters(label) + 2.0));
    widths[1] = std::min(kWidest, std::max(widths[1], characters(value) + 2.0));
  }
  worksheet_set_column(sheet, 0, 0, widths[0], nullptr);
  worksheet_set_column(sheet, 1, 1, widths[1], nullptr);
  for (size_t r = 0; r < table.summary.size(); ++r) {
    const auto& [label, value] = table.summary[r];
    auto row = static_cast<lxw_row_t>(r);
    if (auto e = worksheet_write_string(sheet, row, 0, firstChars(label, kCellBytes).c_str(), f.label)) return e;
    if (auto e = writeCell(sheet, row, 1, value, ColumnKind::automatic, nullptr, f.date)) return e;
  }
  return LXW_NO_ERROR;
}

// The workbook written whole at `file`; the library's reason when it could not be.
std::expected<void, std::string> writeWorkbookFile(const fs::path& file, const WorkbookTable& table) {
  std::string tmpdir = pathText(file.parent_path());
  std::string name = pathText(file);
  // One row in memory at a time: 10,000 rows cost no more memory than one.
  lxw_workbook_options options{};
  // In this mode a row is flushed once a later one begins, and texts are stored in the sheet
  // itself instead of a shared table.
  options.constant_memory = LXW_TRUE;
  // The library's own temporary files go beside the draft, in a folder whose name it is known to
  // be able to open.
  options.tmpdir = tmpdir.data();
  lxw_workbook* book = workbook_new_opt(name.c_str(), &options);
  if (!book) return std::unexpected("the workbook could not be started");
  Formats formats = addFormats(book);
  lxw_error written = writeResults(book, table, formats);
  // The library keeps a sheet's rows in a temporary file that only a sheet with a cell closes.
  if (!written && !table.summary.empty()) written = writeSummary(book, table, formats);
  lxw_error closed = workbook_close(book);  // frees the workbook whatever happened
  // The writing error comes first, since a failure to close may only follow from it.
  if (written) return std::unexpected(lxw_strerror(written));
  if (closed) return std::unexpected(lxw_strerror(closed));
  return {};
}

}  // namespace

// The cell starts as text and changes type only after the whole text has been understood, so a
// doubtful one keeps its characters. A date column returns before the number test: "1000" there
// stays text.
WorkbookCell workbookCell(std::string_view text, ColumnKind kind) {
  WorkbookCell cell;
  if (kind == ColumnKind::date) {
    static const RE2 dayMonthYear(R"(([0-9]{2})/([0-9]{2})/([0-9]{4}))");
    int day = 0, month = 0, year = 0;
    if (RE2::FullMatch(text, dayMonthYear, &day, &month, &year) && realDay(year, month, day)) {
      cell.type = WorkbookCell::Type::date;
      cell.year = year, cell.month = month, cell.day = day;
    }
    return cell;
  }
  if (kind == ColumnKind::automatic && isPlainDecimal(text)) {
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size()) {
      cell.type = WorkbookCell::Type::number;
      cell.number = number;
    }
  }
  return cell;
}

ColumnKind headingKind(std::string_view heading) {
  static const std::set<std::string, std::less<>> naming = {"no",     "number", "num",     "code", "serial",
                                                            "contract", "lc",  "exp",     "id",   "adscode"};
  std::string lowered = lowerText(heading);
  std::string word;
  // Runs one step past the end with a blank, so the last word is tested too, as "no" in "Invoice
  // No". Whole words are compared: "Notes" does not match "no".
  for (size_t i = 0; i <= lowered.size(); ++i) {
    char c = i < lowered.size() ? lowered[i] : ' ';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word += c;
      continue;
    }
    if (naming.contains(word)) return ColumnKind::text;
    word.clear();
  }
  return ColumnKind::automatic;
}

std::expected<void, std::string> writeWorkbook(const fs::path& path, const WorkbookTable& table) {
  std::error_code noTemp;
  fs::path temporary = fs::temp_directory_path(noTemp);
  if (noTemp) return std::unexpected(strf("Could not write %s: no temporary folder (%s)", pathText(path), noTemp.message()));
  // The library opens its files by the system's code page, where a Bengali user name has no letters.
  auto openable = codePagePathText(temporary);
  if (!openable)
    return std::unexpected(strf("Could not write %s: the workbook writer cannot open the temporary folder %s (its "
                                "name has letters the system's code page lacks); set TMP to another folder",
                                pathText(path), pathText(temporary)));
  fs::path scratch = scratchPath(pathFromText(*openable));
  auto made = writeWorkbookFile(scratch, table);
  std::optional<std::string> bytes;
  if (made) {
    auto read = readWholeFile(scratch);
    // Both layers of the result must hold a value before the bytes are moved out.
    if (read && *read) bytes = std::move(**read);
  }
  std::error_code ignored;
  // Removed before the error returns below, so a failed draft goes as well. A failure to remove it
  // does not spoil the result.
  fs::remove(scratch, ignored);
  if (!made) return std::unexpected(strf("Could not write %s: %s", pathText(path), made.error()));
  if (!bytes) return std::unexpected(strf("Could not write %s: its draft could not be read", pathText(path)));
  return writeResultFile(path, *bytes);
}

fs::path workbookPathOf(const fs::path& csvPath) {
  // Only the last extension is replaced: book.v2.csv gives book.v2.xlsx.
  fs::path path = csvPath;
  return path.replace_extension(".xlsx");
}

}  // namespace formiqa
