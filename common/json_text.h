#pragma once
// JSON written straight into a text, for snapshot members too large to build as a tree first:
// the same characters scriptJSON gives for the same values.
#include <cstdint>
#include <string>
#include <string_view>

namespace formiqa {

// Appends `text` as a JSON string exactly as scriptJSON writes it: the same escapes, U+2028 and
// U+2029 escaped, raw UTF-8 otherwise; bytes that are not UTF-8 replaced as nlohmann replaces them.
void appendJSONString(std::string& out, std::string_view text);

void appendJSONInteger(std::string& out, int64_t value);

}  // namespace formiqa
