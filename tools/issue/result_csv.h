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

// Writes the CSV (UTF-8 byte-order mark, CR LF records) through `path`.tmp renamed into place. The
// rows are padded to a common width, then each gets its entry of `first` and of `second`; the
// heading record ends in `firstTitle` and "Status".
std::expected<void, std::string> writeResultCSV(const std::filesystem::path& path,
                                                const std::vector<std::string>& head,
                                                const std::vector<std::vector<std::string>>& rows,
                                                const std::map<int64_t, std::string>& first,
                                                const std::map<int64_t, std::string>& second,
                                                const std::string& firstTitle);

// One CSV record ending in CR LF, quoted as Excel reads it.
std::string csvRecord(const std::vector<std::string>& fields);

// A text usable as a file name: runs of \ / : * ? " < > | and control characters become one "_",
// blanks at the ends go, nothing (or only dots) gives "EXP", at most 120 bytes, cut on a character.
std::string safeName(std::string_view text);

}  // namespace formiqa
