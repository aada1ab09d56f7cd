#pragma once
// Small pieces the tools' runs share: fixed pauses, step answers, cut texts.
#include "common/utf8_text.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>

namespace formiqa {

// A pause the clerk's Stop does not cut short.
inline void pauseFully(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// A step's raw JSON answer, or a discarded value when it is not JSON.
inline nlohmann::json parseAnswer(const std::string& raw) { return nlohmann::json::parse(raw, nullptr, false); }

}  // namespace formiqa
