/*
 * Turns the command line into a PortalOptions that starts from the struct's defaults, so an option
 * left out keeps its default. The loop handles the two switches first, then takes name and value
 * in pairs. Numbers go through parseNumber, whose failure becomes one shared "bad value" message.
 * The first problem ends parsing with nullopt and its reason in error, and no partly filled
 * options reach the caller.
 */
#include "options.hpp"

#include <charconv>
#include <string_view>

namespace {

// Writes target only on success, so a refused value leaves the default in place. Both limits are
// inclusive.
template <typename Number>
bool parseNumber(std::string_view text, Number& target, Number lowest, Number highest) {
  Number value = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so end must be compared with the end
  // of the text: "80x" parses as 80 but is refused. Empty text and overflow arrive as problem.
  if (problem != std::errc{} || end != text.data() + text.size() || value < lowest || value > highest) {
    return false;
  }
  target = value;
  return true;
}

}  // namespace

std::optional<PortalOptions> parseOptions(int argc, char** argv, std::string& error) {
  PortalOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    // The switches are matched before the check for a following value, so they may stand last on
    // the line.
    if (name == "--hostile-login") {
      options.hostileLogin = true;
      continue;
    }
    if (name == "--format-amounts") {
      options.formatAmounts = true;
      continue;
    }
    if (i + 1 >= argc) {
      error = "missing value after " + std::string(name);
      return std::nullopt;
    }
    std::string_view value = argv[++i];
    bool numberOk = true;
    if (name == "--port") {
      numberOk = parseNumber(value, options.port, 0, 65535);
    } else if (name == "--lookup-ms") {
      // For "1000-3000" low is "1000" and the rest "3000". Without a dash, find gives npos, low is
      // the whole value and lookupMaxMs is left alone.
      std::string_view low = value.substr(0, value.find('-'));
      numberOk = parseNumber(low, options.lookupMs, 0, 600000);
      // lookupMs has to be parsed first because it is the lower limit here: "3000-1000" is
      // refused, and so is "1000-", whose upper part is empty.
      if (numberOk && low.size() < value.size())
        numberOk = parseNumber(value.substr(low.size() + 1), options.lookupMaxMs, options.lookupMs, 600000);
    } else if (name == "--lookup-delay-ms") {
      numberOk = parseNumber(value, options.lookupDelayMs, 0, 600000);
    } else if (name == "--lookup-requests") {
      numberOk = parseNumber(value, options.lookupRequests, 1, 10);
    } else if (name == "--submit-ms") {
      numberOk = parseNumber(value, options.submitMs, 0, 600000);
    } else if (name == "--ad-code") {
      // The limits are long literals because Number is deduced from target and limits together and
      // adCode is a long.
      numberOk = parseNumber(value, options.adCode, 1L, 99999999L);
    } else if (name == "--history") {
      numberOk = parseNumber(value, options.history, 0, 1000);
    } else if (name == "--year") {
      numberOk = parseNumber(value, options.year, 2000, 2099);
    } else if (name == "--slow-date-ms") {
      numberOk = parseNumber(value, options.slowDateMs, 0, 600000);
    } else if (name == "--user") {
      options.user = value;
    } else if (name == "--password") {
      options.password = value;
    } else if (name == "--notice") {
      options.notice = value;
    } else if (name == "--rename-label") {
      size_t equals = value.find('=');
      // Both sides must be non-empty. The first equals sign splits, so "A=B=C" renames A to "B=C".
      if (equals == 0 || equals == std::string_view::npos || equals + 1 == value.size()) {
        error = "--rename-label takes OLD=NEW, both labels as printed: " + std::string(value);
        return std::nullopt;
      }
      options.renamedLabels[std::string(value.substr(0, equals))] = std::string(value.substr(equals + 1));
    } else {
      error = "unknown option: " + std::string(name);
      return std::nullopt;
    }
    if (!numberOk) {
      error = "bad value for " + std::string(name) + ": " + std::string(value);
      return std::nullopt;
    }
  }
  // Checked after the loop because an empty argument is accepted as a value for --user or
  // --password.
  if (options.user.empty() || options.password.empty()) {
    error = "user and password must not be empty";
    return std::nullopt;
  }
  return options;
}
