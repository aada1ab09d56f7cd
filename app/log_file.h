#pragma once
// The log file app.log in the data folder: one line per entry, moved to app.log.old past 2 MiB.
#include "common/text_format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace formiqa {

inline constexpr long long kLogRotateBytes = 2'097'152;

// The local date and time: "2026-12-16 09:30:05".
std::string localTimestamp();
// The same of a moment given in milliseconds since 1970-01-01 UTC.
std::string localTimestamp(int64_t millis);

// Appends "<local date time> <text>" to app.log; FORMIQA_DEBUG also echoes it to standard output.
void writeLogLine(std::string_view text);

// The process's last line. Threads still winding down after it (a run whose page went with the
// browser) add nothing more, so the log ends with this line.
void writeLastLogLine(std::string_view text);

// A log-file-only line, formatted printf-style.
template <class... Args>
void logf(std::string_view format, const Args&... args) {
  writeLogLine(strf(format, args...));
}

}  // namespace formiqa
