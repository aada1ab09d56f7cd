#pragma once
// Small pieces the tools' runs share: fixed pauses, step answers, row cells, cut texts.
#include "common/utf8_text.h"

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

// The log line of a run stopped because its job file could not be saved: the failure names the
// file and the system's reason.
inline std::string runStoppedBySave(const std::string& failure) {
  return failure + " — the run stopped; make room on the disk, then press Start to continue";
}

}  // namespace formiqa
