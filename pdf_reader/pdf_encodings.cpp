/*
 * Turns one-byte font codes and glyph names into Unicode by way of fixed tables. pdfEncodingChar
 * looks a code up in a base encoding, with printable ASCII handled before the encodings part ways.
 * pdfGlyphNameText cuts a name into parts and sends each through glyphNameChar, which tries the
 * ASCII names, then the other names, then the hexadecimal forms. In both look-ups 0 means that no
 * character is known, and callers must test for it.
 */
#include "pdf_reader/pdf_encodings.h"

#include <array>
#include <charconv>
#include <utility>

namespace formiqa {
namespace {

// Windows-1252 from 0x80 to 0x9F; the rest of WinAnsi is Latin-1.
constexpr std::array<char16_t, 32> kWinAnsiHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// StandardEncoding above 0x7F (codes not listed have no glyph).
constexpr std::pair<unsigned char, char16_t> kStandardHigh[] = {
    {0xA1, 0x00A1}, {0xA2, 0x00A2}, {0xA3, 0x00A3}, {0xA4, 0x2044}, {0xA5, 0x00A5}, {0xA6, 0x0192},
    {0xA7, 0x00A7}, {0xA8, 0x00A4}, {0xA9, 0x0027}, {0xAA, 0x201C}, {0xAB, 0x00AB}, {0xAC, 0x2039},
    {0xAD, 0x203A}, {0xAE, 0xFB01}, {0xAF, 0xFB02}, {0xB1, 0x2013}, {0xB2, 0x2020}, {0xB3, 0x2021},
    {0xB4, 0x00B7}, {0xB6, 0x00B6}, {0xB7, 0x2022}, {0xB8, 0x201A}, {0xB9, 0x201E}, {0xBA, 0x201D},
    {0xBB, 0x00BB}, {0xBC, 0x2026}, {0xBD, 0x2030}, {0xBF, 0x00BF}, {0xC1, 0x0060}, {0xC2, 0x00B4},
    {0xC3, 0x02C6}, {0xC4, 0x02DC}, {0xC5, 0x00AF}, {0xC6, 0x02D8}, {0xC7, 0x02D9}, {0xC8, 0x00A8},
    {0xCA, 0x02DA}, {0xCB, 0x00B8}, {0xCD, 0x02DD}, {0xCE, 0x02DB}, {0xCF, 0x02C7}, {0xD0, 0x2014},
    {0xE1, 0x00C6}, {0xE3, 0x00AA}, {0xE8, 0x0141}, {0xE9, 0x00D8}, {0xEA, 0x0152}, {0xEB, 0x00BA},
    {0xF1, 0x00E6}, {0xF5, 0x0131}, {0xF8, 0x0142}, {0xF9, 0x00F8}, {0xFA, 0x0153}, {0xFB, 0x00DF}};

// Glyph names of the printable ASCII characters, from 0x20.
constexpr std::string_view kAsciiNames[] = {
    "space",     "exclam",    "quotedbl",     "numbersign", "dollar",     "percent",    "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk",    "plus",       "comma",      "hyphen",     "period",    "slash",
    "zero",      "one",        "two",         "three",      "four",       "five",       "six",       "seven",
    "eight",     "nine",       "colon",       "semicolon",  "less",       "equal",      "greater",   "question",
    "at",        "A",          "B",           "C",          "D",          "E",          "F",         "G",
    "H",         "I",          "J",           "K",          "L",          "M",          "N",         "O",
    "P",         "Q",          "R",           "S",          "T",          "U",          "V",         "W",
    "X",         "Y",          "Z",           "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "grave",     "a",          "b",           "c",          "d",          "e",          "f",         "g",
    "h",         "i",          "j",           "k",          "l",          "m",          "n",         "o",
    "p",         "q",          "r",           "s",          "t",          "u",          "v",         "w",
    "x",         "y",          "z",           "braceleft",  "bar",        "braceright", "asciitilde"};

// Searched after the ASCII names. A ligature name such as "fi" gives the single character U+FB01,
// while "f_i" is cut apart first and gives two letters.
constexpr std::pair<std::string_view, char16_t> kOtherNames[] = {
    {"quoteright", 0x2019},   {"quoteleft", 0x2018},    {"quotedblleft", 0x201C}, {"quotedblright", 0x201D},
    {"endash", 0x2013},       {"emdash", 0x2014},       {"bullet", 0x2022},       {"ellipsis", 0x2026},
    {"fi", 0xFB01},           {"fl", 0xFB02},           {"nbspace", 0x00A0},      {"nonbreakingspace", 0x00A0},
    {"minus", 0x2212},        {"sfthyphen", 0x00AD},    {"periodcentered", 0x00B7}, {"degree", 0x00B0},
    {"copyright", 0x00A9},    {"registered", 0x00AE},   {"trademark", 0x2122},    {"Euro", 0x20AC},
    {"section", 0x00A7},      {"paragraph", 0x00B6},    {"dagger", 0x2020},       {"daggerdbl", 0x2021},
    {"quotesinglbase", 0x201A}, {"quotedblbase", 0x201E}, {"guillemotleft", 0x00AB}, {"guillemotright", 0x00BB},
    {"multiply", 0x00D7},     {"divide", 0x00F7},       {"sterling", 0x00A3},     {"yen", 0x00A5},
    {"cent", 0x00A2},         {"currency", 0x00A4},     {"plusminus", 0x00B1},    {"mu", 0x00B5}};

char32_t glyphNameChar(std::string_view name) {
  for (size_t i = 0; i < std::size(kAsciiNames); ++i)
    if (kAsciiNames[i] == name) return static_cast<char32_t>(0x20 + i);
  for (const auto& [n, c] : kOtherNames)
    if (n == name) return c;
  // "uniXXXX" and "uXXXX" to "uXXXXXX"
  auto hex = [](std::string_view digits) -> char32_t {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops at the first character that is no hex digit, so the end is compared too:
    // "uni20G9" would otherwise pass as 0x20.
    if (ec != std::errc() || end != digits.data() + digits.size() || value > 0x10FFFF) return 0;
    // Surrogates are halves of a UTF-16 pair and no characters by themselves.
    if (value >= 0xD800 && value <= 0xDFFF) return 0;
    return value;
  };
  if (name.size() == 7 && name.starts_with("uni")) return hex(name.substr(3));
  // Ordinary names may also start with u, and the digit test turns them away: "ubreve" stops at
  // the r and gives 0, while "u1F600" gives 0x1F600.
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') return hex(name.substr(1));
  return 0;
}

}  // namespace

char32_t pdfEncodingChar(PdfBaseEncoding encoding, unsigned char code) {
  if (code < 0x20) return 0;
  if (code < 0x7F) {
    // Standard has curly quotes at these two ASCII places; its straight ones are in kStandardHigh,
    // at 0xA9 and 0xC1.
    if (encoding == PdfBaseEncoding::Standard && code == 0x27) return 0x2019;
    if (encoding == PdfBaseEncoding::Standard && code == 0x60) return 0x2018;
    return code;
  }
  switch (encoding) {
    case PdfBaseEncoding::WinAnsi:
      // Code 0x93 takes index 19, the left double quote 0x201C. From 0xA0 up the code is its own
      // code point, so 0xE9 stays 0xE9.
      if (code >= 0x80 && code <= 0x9F) return kWinAnsiHigh[code - 0x80];
      // 0x7F gets this far because the ASCII branch ends just below it; it is a control code
      // without text.
      return code == 0x7F ? 0 : code;
    case PdfBaseEncoding::Standard:
      for (const auto& [c, u] : kStandardHigh)
        if (c == code) return u;
      // A code missing from the list has no glyph in this encoding, so it must not fall back to
      // Latin-1.
      return 0;
    case PdfBaseEncoding::MacRoman:
      return 0;
  }
  return 0;
}

std::string pdfGlyphNameText(std::string_view name) {
  std::string out;
  // The suffix goes before the parts are split: "a.sc" becomes "a", and ".notdef" becomes empty,
  // so the loop does not run and the result is empty.
  if (size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  while (!name.empty()) {
    size_t bar = name.find('_');
    // For the last part bar is npos, and substr then takes all that is left.
    char32_t c = glyphNameChar(name.substr(0, bar));
    // An unknown part is passed over and the rest kept, so "f_g12" gives "f".
    if (c) appendUtf8(out, c);
    if (bar == std::string_view::npos) break;
    name = name.substr(bar + 1);
  }
  return out;
}

}  // namespace formiqa
