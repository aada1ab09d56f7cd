#pragma once
// Small pieces the tools' runs share: fixed pauses, step answers, row cells, cut texts.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace formiqa {

// A pause the clerk's Stop does not cut short.
inline void pauseFully(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// A step's raw JSON answer, or a discarded value when it is not JSON.
inline nlohmann::json parseAnswer(const std::string& raw) { return nlohmann::json::parse(raw, nullptr, false); }

// The row's cell at `col`; the empty text when the row is shorter.
inline std::string cellAt(const std::vector<std::string>& row, int64_t col) {
  return col >= 0 && col < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(col)] : std::string();
}

// At most the first `count` bytes of a UTF-8 text, cut before a character, never inside one.
inline std::string firstChars(const std::string& text, size_t count) {
  if (text.size() <= count) return text;
  size_t cut = count;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// At most the last `count` bytes of a UTF-8 text, cut before a character, never inside one.
inline std::string lastChars(const std::string& text, size_t count) {
  if (text.size() <= count) return text;
  size_t cut = text.size() - count;
  while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  return text.substr(cut);
}

// The log line of a run stopped because its job file could not be saved: the failure names the
// file and the system's reason.
inline std::string runStoppedBySave(const std::string& failure) {
  return failure + " — the run stopped; make room on the disk, then press Start to continue";
}

}  // namespace formiqa
