#pragma once
// EXP numbers: an EXP is named by AD code, serial and year.
//   18 digits:  AD code padded to 8, serial padded to 6, year (000028591385852026)
//   separated:  2859/138585/2026, 0002859-138585-2026, EXP No 0002859-138585-2026
//   list key:   2859/138585/2026
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

struct ExpParts {
  std::string AD;      // decimal, no leading zeros
  std::string Serial;  // decimal, no leading zeros
  std::string Year;    // 4 digits
  bool ok = false;
};

// The text with every non-digit removed.
std::string digitsOnly(std::string_view text);

// A run of digits without its leading zeros ("0" for all zeros).
std::string noLeadingZeros(std::string_view digits);

// Reads one EXP number written in any usual form; ok is false (and the parts empty) when it does not split.
ExpParts splitExp(std::string_view text);

// A text the clerk gave as one EXP number (typed, or pasted with its label: "EXP No 0101-000002-2025")
// as splitExp reads it, without its words: its 18 digits (written as one run), or AD code, serial
// and year as written joined by "-". Empty when the text holds no EXP number, or digits beyond one,
// or an AD code or serial of zero.
std::string oneExpNumber(std::string_view text);

// The first EXP-like number in `page` that `earlier` does not contain, as written; empty when none.
std::string extractExp(std::string_view page, std::string_view earlier);

// Every EXP number written in `text` as 18 digits or as AD code, serial and year joined by "-" or
// "/" (blanks around them allowed), in order.
std::vector<ExpParts> expNumbersIn(std::string_view text);

// "AD/serial/year", the key that keeps the download list free of duplicates.
std::string expKey(const ExpParts& parts);

}  // namespace formiqa
