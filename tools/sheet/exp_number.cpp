/*
 * Finds EXP numbers in free text and brings them to AD code, serial and year. splitExp does the
 * actual reading; oneExpNumber and expNumbersIn call it and then accept or drop its result, while
 * extractExp works with patterns of its own and hands back the digits as written, unsplit. The
 * functions share no state beyond their compiled patterns.
 */
#include "tools/sheet/exp_number.h"

#include <re2/re2.h>

#include <vector>

namespace formiqa {

std::string digitsOnly(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string noLeadingZeros(std::string_view digits) {
  size_t first = digits.find_first_not_of('0');
  // An empty run stays empty while "000" becomes "0", so callers can tell a zero code from no
  // digits.
  if (first == std::string_view::npos) return digits.empty() ? "" : "0";
  return std::string(digits.substr(first));
}

ExpParts splitExp(std::string_view text) {
  std::string digits = digitsOnly(text);
  // Fixed places of the 18 digits: 000028591385852026 is cut into 00002859, 138585 and 2026.
  // Digits are gathered from the whole text, so one stray digit makes 19 and leaves the reading to
  // the pattern below.
  if (digits.size() == 18 && digits.compare(14, 2, "20") == 0)
    return {noLeadingZeros(digits.substr(0, 8)), noLeadingZeros(digits.substr(8, 6)), digits.substr(14), true};

  // The closing \b refuses 20261 as a year. There is none in front, so 123456789/1/2026 reads as
  // AD code 23456789.
  static const RE2 separated(R"((\d{1,8})\D+(\d{1,6})\D+(20\d\d)\b)");
  std::string ad, serial, year;
  if (RE2::PartialMatch(text, separated, &ad, &serial, &year))
    return {noLeadingZeros(ad), noLeadingZeros(serial), year, true};
  return {};
}

namespace {

std::vector<std::string> digitRuns(std::string_view text) {
  std::vector<std::string> runs;
  bool inRun = false;
  for (char c : text) {
    bool digit = c >= '0' && c <= '9';
    if (digit && !inRun) runs.emplace_back();
    if (digit) runs.back() += c;
    inRun = digit;
  }
  return runs;
}

}  // namespace

std::string oneExpNumber(std::string_view text) {
  ExpParts parts = splitExp(text);
  if (!parts.ok || parts.AD == "0" || parts.Serial == "0") return "";
  std::vector<std::string> runs = digitRuns(text);
  if (runs.size() == 3) {
    // splitExp may skip digits, so its parts are compared with the runs: for 123456789/1/2026 the
    // first run differs from 23456789 and the answer is empty.
    bool same = noLeadingZeros(runs[0]) == parts.AD && noLeadingZeros(runs[1]) == parts.Serial && runs[2] == parts.Year;
    return same ? runs[0] + "-" + runs[1] + "-" + runs[2] : "";
  }
  return runs.size() == 1 && runs[0].size() == 18 ? runs[0] : "";
}

std::string extractExp(std::string_view page, std::string_view earlier) {
  static const RE2 labelled(R"((?i)EXP[^0-9\n]{0,40}?(\d[\d\-/]{7,}\d))");
  static const RE2 longRun(R"(\b(\d{12,20})\b)");
  std::vector<std::string> candidates;
  // The order of the patterns is the order of preference, since the first new candidate wins.
  for (const RE2* pattern : {&labelled, &longRun}) {
    // Matched in place (not on a consumed rest), so \b sees the character before each start.
    re2::StringPiece whole(page.data(), page.size()), groups[2];
    size_t at = 0;
    while (at <= page.size() && pattern->Match(whole, at, page.size(), RE2::UNANCHORED, groups, 2)) {
      candidates.emplace_back(groups[1].data(), groups[1].size());
      // The next search starts where this match ended; a match is never empty, so the loop moves
      // on.
      at = static_cast<size_t>(groups[0].data() + groups[0].size() - page.data());
    }
  }
  for (const std::string& candidate : candidates)
    if (earlier.find(candidate) == std::string_view::npos) return candidate;
  return "";
}

std::vector<ExpParts> expNumbersIn(std::string_view text) {
  static const RE2 number(R"(\b(?:(\d{18})|(\d{1,8})\s*[-/]\s*(\d{1,6})\s*[-/]\s*(20\d\d))\b)");
  std::vector<ExpParts> found;
  re2::StringPiece whole(text.data(), text.size()), groups[5];
  size_t at = 0;
  while (at < text.size() && number.Match(whole, at, text.size(), RE2::UNANCHORED, groups, 5)) {
    // An 18-digit run whose year does not start with 20 matches the pattern but is dropped here.
    ExpParts parts = splitExp(std::string_view(groups[0].data(), groups[0].size()));
    if (parts.ok) found.push_back(std::move(parts));
    at = static_cast<size_t>(groups[0].data() + groups[0].size() - text.data());
  }
  return found;
}

std::string expKey(const ExpParts& parts) { return parts.AD + "/" + parts.Serial + "/" + parts.Year; }

}  // namespace formiqa
