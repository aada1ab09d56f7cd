/*
 * Writes a job's rows with two added columns as a CSV file for Excel, and makes file names from
 * free text. Each cell first gets a guard against being read as a formula, then the quoting CSV
 * needs, and the finished text goes to disk in one atomic write. Failures come back as texts for
 * the user, not as exceptions from this code. unguardedCell undoes the guard when such a file is
 * read again.
 */
#include "tools/sheet/result_csv.h"

#include "app/files.h"
#include "app/job_support.h"
#include "common/text_format.h"
#include "tools/sheet/sheet_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <string_view>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

// Besides separators, quotes and line breaks, a leading space needs quotes, as some readers trim
// it, and so does a lone \. which some database loaders take for the end of the data.
bool needsQuotes(const std::string& field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string::npos) return true;
  size_t length = 0;
  return isSpaceRune(runeAt(field, 0, length));
}

void appendField(std::string& out, const std::string& field) {
  if (!needsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  // Quotes are doubled. Carriage returns are dropped and each line feed is written as a pair, so
  // "a\nb" and "a\r\nb" come out the same.
  for (char c : field) {
    if (c == '"') out += "\"\"";
    else if (c == '\r') continue;
    else if (c == '\n') out += "\r\n";
    else out += c;
  }
  out += '"';
}

// Signed numbers such as -5 or +1.5e3 pass and so stay numbers in Excel; -5+2 does not.
bool isPlainNumber(std::string_view text) {
  static const RE2 number(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
  return RE2::FullMatch(text, number);
}

// Whether Excel would read the cell, its leading apostrophes aside, as a formula.
bool readAsFormula(std::string_view cell) {
  // A cell of nothing but apostrophes has no other character to find; min turns that into the
  // cell's end and the text is empty.
  std::string_view text = cell.substr(std::min(cell.find_first_not_of('\''), cell.size()));
  return !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos && !isPlainNumber(text);
}

// Returns a shared empty text for a missing key, so the lookup adds nothing to the map and the
// reference stays valid.
const std::string& entry(const std::map<int64_t, std::string>& map, int64_t key) {
  static const std::string empty;
  auto it = map.find(key);
  return it == map.end() ? empty : it->second;
}

// Changes the fields in place, so the caller has to fill the record anew for each row.
std::string guardedRecord(std::vector<std::string>& fields) {
  for (std::string& field : fields) field = guardedCell(field);
  return csvRecord(fields);
}

}  // namespace

// Adds one apostrophe even where the cell already has some before a formula: =1+1 becomes '=1+1,
// and '=1+1 becomes ''=1+1. Taking one off therefore always gives back the original.
std::string guardedCell(std::string_view cell) {
  std::string out = readAsFormula(cell) ? "'" : "";
  out += cell;
  return out;
}

// Takes off one apostrophe, and only before what would be a formula; 'abc keeps its own.
std::string unguardedCell(std::string_view cell) {
  if (cell.starts_with('\'') && readAsFormula(cell.substr(1))) cell.remove_prefix(1);
  return std::string(cell);
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    appendField(out, fields[i]);
  }
  out += "\r\n";
  return out;
}

std::expected<void, std::string> writeResultCSV(const fs::path& path, const std::vector<std::string>& head,
                                                const std::vector<std::vector<std::string>>& rows,
                                                const std::map<int64_t, std::string>& first,
                                                const std::map<int64_t, std::string>& second,
                                                const std::string& firstTitle) {
  size_t width = head.size();
  for (const auto& row : rows) width = std::max(width, row.size());

  // The UTF-8 byte order mark tells Excel the encoding; without it, letters beyond ASCII may be
  // shown wrongly.
  std::string text = "\xEF\xBB\xBF";
  std::vector<std::string> record = head;
  record.resize(width);
  record.push_back(firstTitle);
  record.push_back("Status");
  text += guardedRecord(record);
  for (size_t i = 0; i < rows.size(); ++i) {
    record = rows[i];
    // Padding to the common width keeps the two added cells under their headings.
    record.resize(width);
    record.push_back(entry(first, static_cast<int64_t>(i)));
    record.push_back(entry(second, static_cast<int64_t>(i)));
    text += guardedRecord(record);
  }

  return writeResultFile(path, text);
}

std::expected<void, std::string> writeResultFile(const fs::path& path, std::string_view content) {
  // A folder that cannot be made for another reason fails the write below, which names the reason.
  std::error_code madeFolder;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), madeFolder);
  if (isRefusal(madeFolder)) return std::unexpected(deniedFolderText(path.parent_path(), kOutDirVariable));
  auto written = writeFileAtomically(path, content);
  if (written) return {};
  const WriteFailure& failure = written.error();
  // A file another program holds (Excel) cannot be replaced; the last good result stays.
  if (failure.cause == WriteFailure::Cause::held) return std::unexpected(kResultFileLocked);
  // Reached only when the file is not held, so a failed replace here has another cause.
  if (failure.cause == WriteFailure::Cause::denied || failure.step == WriteFailure::Step::replace)
    return std::unexpected(saveFailureText(path, failure, kOutDirVariable));
  const char* step = failure.step == WriteFailure::Step::create ? "open" : "write";
  return std::unexpected(strf("%s %s: %s", step, pathText(failure.temporary), failure.reason));
}

// A run of forbidden characters becomes a single underscore, so "a<>b" gives "a_b" and "../../up"
// gives ".._.._up".
std::string safeName(std::string_view text) {
  static const RE2 unsafe("[\\\\/:*?\"<>|\\x00-\\x1f]+");
  std::string name(text);
  RE2::GlobalReplace(&name, unsafe, "_");
  // Trimming comes after the replacement, so a leading tab has already become an underscore and
  // stays.
  name = trimSpace(name);
  // "." and ".." name the folder itself or its parent.
  if (name.find_first_not_of('.') == std::string::npos) return "EXP";
  return firstChars(name, kNameBytes);
}

}  // namespace formiqa
