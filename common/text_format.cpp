/*
 * Turns values into text for format strings and scripts. Each formatArg overload settles both
 * renderings of a value up front, plain and quoted, and formatWith then picks one per verb while
 * scanning the format once. The quoted form goes through scriptJSON, so one place decides how
 * strings are escaped.
 */
#include "common/text_format.h"

#include <cstdio>

namespace formiqa {

namespace {
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contained the searched text
  // would not be replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}
}  // namespace

std::string scriptJSON(const nlohmann::json& value) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Valid JSON holds these two characters only inside strings, where an escape means the same.
  replaceAll(text, "\xE2\x80\xA8", "\\u2028");
  replaceAll(text, "\xE2\x80\xA9", "\\u2029");
  return text;
}

std::string quote(std::string_view text) { return scriptJSON(nlohmann::json(std::string(text))); }

FormatArg formatArg(std::string_view text) { return {std::string(text), quote(text)}; }
FormatArg formatArg(const char* text) { return formatArg(std::string_view(text ? text : "")); }
FormatArg formatArg(const std::string& text) { return formatArg(std::string_view(text)); }

FormatArg formatArg(const nlohmann::json& value) {
  // A JSON string goes in without its quotes; going through scriptJSON would leave them in the
  // natural form.
  if (value.is_string()) return formatArg(value.get_ref<const std::string&>());
  std::string text = scriptJSON(value);
  return {text, quote(text)};
}

FormatArg formatArg(bool value) { return formatArg(std::string_view(value ? "true" : "false")); }

FormatArg formatArg(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  // The shortest text that reads back as the same number.
  for (int precision = 1; precision <= 17; ++precision) {
    // For 2.5, one digit gives "2", which reads back as a different number, and two digits give
    // "2.5", which is returned.
    char shorter[32];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
    if (std::strtod(shorter, nullptr) == value) return formatArg(std::string_view(shorter));
  }
  // Reached for NaN, which compares unequal even to itself.
  return formatArg(std::string_view(buffer));
}

std::string formatWith(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A percent sign that ends the format has no verb after it and is kept as plain text.
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
    } else if (next >= args.size()) {
      // With no argument left, "%d" comes out as "%!d(MISSING)" and the scan goes on.
      out += "%!";
      out += verb;
      out += "(MISSING)";
    } else {
      const FormatArg& arg = args[next++];
      out += verb == 'q' ? arg.quoted : arg.natural;
    }
  }
  return out;
}

}  // namespace formiqa
