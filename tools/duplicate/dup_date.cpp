/*
 * Turns the text of a cell into dd/mm/yyyy by trying three written forms in turn, day first, year
 * first and month by name, and then a spreadsheet day number. The first form that matches decides;
 * if its values are out of range, the later ones are not tried. They all fill the same day, month
 * and year, which pass one shared range check before they are printed.
 */
#include "tools/duplicate/dup_date.h"

#include "tools/sheet/sheet_text.h"

#include <re2/re2.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace formiqa {

namespace {

// 1 to 12 for a three-letter English month abbreviation in any letter case; 0 otherwise.
int monthOf(std::string_view abbreviation) {
  static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  std::string upper(abbreviation);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Compares at multiples of three only, so letters that straddle two months, such as ANF in
  // JANFEB, give 0.
  for (size_t m = 0; m < 12; ++m)
    if (kMonths.substr(m * 3, 3) == upper) return static_cast<int>(m) + 1;
  return 0;
}

// A spreadsheet day number (days since 30 December 1899) between 20000 and 80000 as a date.
bool fromDayNumber(std::string_view text, int& day, int& month, int& year) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  if (!(v > 20000 && v < 80000)) return false;
  using namespace std::chrono;
  // The integer division below drops the time of day: 45366.999 gives day 45366, which is
  // 15/03/2024.
  auto seconds = static_cast<int64_t>(v * 86400);
  year_month_day date{sys_days{1899y / December / 30} + days{seconds / 86400}};
  day = static_cast<int>(static_cast<unsigned>(date.day()));
  month = static_cast<int>(static_cast<unsigned>(date.month()));
  year = static_cast<int>(date.year());
  return true;
}

}  // namespace

std::optional<std::string> toDMY(std::string_view text) {
  static const RE2 dayFirst(R"((\d{1,2})[/\-.](\d{1,2})[/\-.](\d{2,4}))");
  static const RE2 yearFirst(R"(^(\d{4})[/\-.](\d{1,2})[/\-.](\d{1,2}))");
  static const RE2 monthName(R"((\d{1,2})[\- /]([A-Za-z]{3})[A-Za-z]*[\- /,]+(\d{2,4}))");
  std::string trimmed = trimSpace(text);
  int day = 0, month = 0, year = 0;
  std::string name;
  if (RE2::FullMatch(trimmed, dayFirst, &day, &month, &year)) {
  } else if (RE2::PartialMatch(trimmed, yearFirst, &year, &month, &day)) {
  } else if (RE2::FullMatch(trimmed, monthName, &day, &name, &year)) {
    month = monthOf(name);
    if (month == 0) return std::nullopt;
  } else if (!fromDayNumber(trimmed, day, month, year)) {
    return std::nullopt;
  }
  // 95 becomes 2095; a three-digit year such as 995 stays as it is and fails the 1990 floor below.
  if (year < 100) year += 2000;
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1990) return std::nullopt;
  char out[32];
  std::snprintf(out, sizeof out, "%02d/%02d/%04d", day, month, year);
  return out;
}

}  // namespace formiqa
