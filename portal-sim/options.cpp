#include "options.hpp"

#include <charconv>
#include <string_view>

namespace {

bool parsePort(std::string_view text, int& port) {
  int value = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc{} || end != text.data() + text.size() || value < 0 || value > 65535) {
    return false;
  }
  port = value;
  return true;
}

}  // namespace

std::optional<PortalOptions> parseOptions(int argc, char** argv, std::string& error) {
  PortalOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (i + 1 >= argc) {
      error = "missing value after " + std::string(name);
      return std::nullopt;
    }
    std::string_view value = argv[++i];
    if (name == "--port") {
      if (!parsePort(value, options.port)) {
        error = "bad port: " + std::string(value);
        return std::nullopt;
      }
    } else if (name == "--user") {
      options.user = value;
    } else if (name == "--password") {
      options.password = value;
    } else {
      error = "unknown option: " + std::string(name);
      return std::nullopt;
    }
  }
  if (options.user.empty() || options.password.empty()) {
    error = "user and password must not be empty";
    return std::nullopt;
  }
  return options;
}
