#pragma once
// The result file the clerk opens in Excel: the spreadsheet with two added columns per row.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

inline constexpr size_t kNameBytes = 120;  // the longest name safeName gives

inline constexpr const char* kResultFileLocked = "Result file is open in Excel \u2014 close it";

// Writes the CSV (UTF-8 byte-order mark, CR LF records) as writeFileAtomically does. The rows are
// padded to a common width, then each gets its entry of `first` and of `second`; the heading record
// ends in `firstTitle` and "Status". Every field goes through guardedCell. A file another program
// holds fails with kResultFileLocked, a refused folder with deniedFolderText's text.
std::expected<void, std::string> writeResultCSV(const std::filesystem::path& path,
                                                const std::vector<std::string>& head,
                                                const std::vector<std::vector<std::string>>& rows,
                                                const std::map<int64_t, std::string>& first,
                                                const std::map<int64_t, std::string>& second,
                                                const std::string& firstTitle);

// Puts `content` in place of the result file at `path` as writeFileAtomically does, making its
// folder. A file another program holds fails with kResultFileLocked, a refused folder with
// deniedFolderText's text, anything else with a text naming the file and the system's reason.
std::expected<void, std::string> writeResultFile(const std::filesystem::path& path, std::string_view content);

// A cell Excel would take for a formula (it begins with =, +, - or @ and is not a plain number such
// as -12.5) with an apostrophe in front, so Excel shows it as text; any other cell as it is. A cell
// that begins with apostrophes before such a text gets one more, so unguardedCell gives it back whole.
std::string guardedCell(std::string_view cell);

// The cell of a result file as the clerk's data had it: the apostrophe guardedCell added taken off.
std::string unguardedCell(std::string_view cell);

// One CSV record ending in CR LF, quoted as Excel reads it.
std::string csvRecord(const std::vector<std::string>& fields);

// A text usable as a file name: runs of \ / : * ? " < > | and control characters become one "_",
// blanks at the ends go, nothing (or only dots) gives "EXP", at most 120 bytes, cut on a character.
std::string safeName(std::string_view text);

}  // namespace formiqa
