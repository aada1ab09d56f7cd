/*
 * Trims submitted text and checks it as a number or a date; neither check trims first, so
 * surrounding blanks make it fail.
 */
#include "item_checks.hpp"

#include <charconv>
#include <regex>

std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool isNumber(const std::string& text) {
  std::string plain;
  for (char c : text) {
    if (c != ',') plain += c;
  }
  double value = 0;
  auto [end, problem] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // from_chars stops at the first character it can't read, so the end must be reached: 1,250.50
  // passes as 1250.50, 12kg fails.
  return !plain.empty() && plain[0] != '-' && problem == std::errc{} && end == plain.data() + plain.size();
}

bool isDate(const std::string& text) {
  static const std::regex pattern(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
  std::smatch parts;
  if (!std::regex_match(text, parts, pattern)) return false;
  int day = std::stoi(parts[1]), month = std::stoi(parts[2]), year = std::stoi(parts[3]);
  // February has 29 days here; the leap test below then turns down 29/02/2100 but not 29/02/2024.
  static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}
