#pragma once
// Text helpers of the sheet jobs: Unicode white space, lower case, and cell values as texts.
#include "common/utf8_text.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace formiqa {

// White space by the Unicode tables: ASCII blanks, U+0085, U+00A0 and the space separators.
bool isSpaceRune(char32_t c);

// The text without white space at either end.
std::string trimSpace(std::string_view text);

// Lower case by the Unicode case mapping; bytes that are not UTF-8 stay as they are.
std::string lowerText(std::string_view text);

// A cell value as its text: strings as they are, null as empty, numbers in their shortest form
// (exponent form below 1e-4 and from 1e6), booleans as true or false.
std::string valueText(const nlohmann::json& value);

}  // namespace formiqa
