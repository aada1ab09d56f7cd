/*
 * Trims and lower-cases UTF-8 text and turns JSON values into text. The two text walks step by the
 * byte length that runeAt reports for each character, so they do not cut one in half. Numbers go
 * through numberText, which takes the shortest digits and the exponent from to_chars and lays them
 * out itself.
 */
#include "tools/sheet/sheet_text.h"

#include "common/lower_case.h"
#include "common/utf8_text.h"

#include <charconv>

namespace formiqa {

namespace {

// Shortest text that reads back as the same number, plain between 1e-4 and 1e6, else with an
// exponent of at least two digits (1e+06, 2.5e-05).
std::string numberText(double value) {
  char buffer[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return "";
  std::string text(buffer, end);
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  int exponent = std::stoi(text.substr(e + 1));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string out = negative ? "-" : "";
  // 1000000 has exponent 6 and becomes 1e+06, while 999999 has exponent 5 and stays plain.
  if (exponent < -4 || exponent >= 6) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    // 0.00025 is 2.5e-04: three zeros, then the digits 25.
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
    // 1200 has digits 12 and exponent 3, so two zeros are added.
    out += digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    // 12.5 has digits 125 and exponent 1, so the point goes after two digits.
    out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return out;
}

}  // namespace

bool isSpaceRune(char32_t c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trimSpace(std::string_view text) {
  size_t first = 0, last = 0, length = 0;
  bool seen = false;
  for (size_t i = 0; i < text.size(); i += length) {
    char32_t c = runeAt(text, i, length);
    if (isSpaceRune(c)) continue;
    if (!seen) first = i;
    seen = true;
    // Moves past each character that is not white space, so blanks inside the text stay: " a b "
    // gives "a b".
    last = i + length;
  }
  return seen ? std::string(text.substr(first, last - first)) : "";
}

std::string lowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t length = 0;
  for (size_t i = 0; i < text.size(); i += length) {
    char32_t c = runeAt(text, i, length);
    // A genuine U+FFFD takes three bytes in UTF-8, so a length of 1 marks a byte that could not be
    // decoded.
    if (c == 0xFFFD && length == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
      out += text[i];  // not UTF-8: kept as it is
      continue;
    }
    appendUtf8(out, lowerCase(c));
  }
  return out;
}

std::string valueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  // Integers take the same way as fractions, so 5 and 5.0 both give "5".
  if (value.is_number()) return numberText(value.get<double>());
  // Arrays and objects become compact JSON; bytes that are not UTF-8 are replaced, where the
  // default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace formiqa
