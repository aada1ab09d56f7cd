#pragma once
// printf-style texts for log lines and messages: %s a text, %d a whole number,
// %v a value in its natural form, %q a double-quoted string literal, %% a percent sign.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace formiqa {

// The JSON text of a value, safe to place inside a script (U+2028 and U+2029 escaped).
std::string scriptJSON(const nlohmann::json& value);

// A double-quoted string literal with escapes, valid in JSON and JavaScript.
std::string quote(std::string_view text);

struct FormatArg {
  std::string natural;
  std::string quoted;
};

FormatArg formatArg(std::string_view text);
FormatArg formatArg(const char* text);
FormatArg formatArg(const std::string& text);
FormatArg formatArg(const nlohmann::json& value);
FormatArg formatArg(bool value);
FormatArg formatArg(double value);
template <class Int>
  requires std::is_integral_v<Int>
FormatArg formatArg(Int value) {
  return {std::to_string(value), quote(std::to_string(value))};
}

std::string formatWith(std::string_view format, const std::vector<FormatArg>& args);

template <class... Args>
std::string strf(std::string_view format, const Args&... args) {
  return formatWith(format, {formatArg(args)...});
}

}  // namespace formiqa
