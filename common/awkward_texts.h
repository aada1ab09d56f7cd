#pragma once
// A piece of the unit tests: texts that a spreadsheet or the portal can bring in, for checking
// that a text written by hand comes out as the JSON tree writes it.
#include <string>
#include <vector>

namespace formiqa::testing {

// Every escape JSON has, control characters, script line separators, UTF-8 of every length and
// bytes that are not UTF-8 at all; then every single byte on its own.
inline std::vector<std::string> awkwardTexts() {
  std::vector<std::string> texts = {
      "",
      "plain LC-2026/001",
      "say \"yes\"",
      "C:\\Exports\\2026\\",
      "\\\"",
      "tab\there, line\nbreak, cr\r, bs\b, ff\f",
      std::string("nul\0inside", 10),
      "\x01\x02\x1f\x7f",
      "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xA6 \xEF\xBF\xBD",
      "line\xE2\x80\xA8sep\xE2\x80\xA9para\xE2\x80\xA8",
      "\xE2\x80\xA7\xE2\x80\xAA",  // the neighbours of U+2028 and U+2029 stay raw
      "\x80 lone continuation",
      "cut \xE2\x82",
      "overlong \xC0\xAF and \xE0\x80\xAF",
      "surrogate \xED\xA0\x80",
      "past U+10FFFF \xF4\x90\x80\x80 \xF5\x80",
      "at the end \xF0\x9F\x93",
      "mixed \xC3\xA9 \xFF \"q\" \xE2\x80\xA8 \x05",
  };
  std::string ascii, bytes;
  for (int c = 0; c < 128; ++c) ascii += static_cast<char>(c);
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  texts.push_back(ascii);
  texts.push_back(bytes);
  for (int c = 0; c < 256; ++c) texts.push_back(std::string(1, static_cast<char>(c)));
  return texts;
}

}  // namespace formiqa::testing
