#pragma once
// A strict RFC 4180 reader for the CSV round trip: records end in CR LF, a field is bare (no
// quote, CR or LF in it) or quoted with inner quotes doubled. Anything else is malformed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa::fuzzing {

using Records = std::vector<std::vector<std::string>>;

// The records of `text`, or none when it is not strict RFC 4180 with CR LF after every record.
inline std::optional<Records> readStrictCSV(std::string_view text) {
  Records records;
  size_t at = 0;
  while (at < text.size()) {
    std::vector<std::string> record;
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        for (++at;; ++at) {
          if (at >= text.size()) return std::nullopt;
          if (text[at] != '"') {
            field += text[at];
          } else if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            ++at;
          } else {
            ++at;
            break;
          }
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\r') {
          if (text[at] == '"' || text[at] == '\n') return std::nullopt;
          field += text[at++];
        }
      }
      record.push_back(std::move(field));
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (text.substr(at, 2) != "\r\n") return std::nullopt;
      at += 2;
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace formiqa::fuzzing
