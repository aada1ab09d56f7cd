/*
 * Makes text fit for HTML by replacing characters one at a time, and for scripts by way of a JSON
 * string literal.
 */
#include "html_text.hpp"

#include <nlohmann/json.hpp>

std::string escapeHtml(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string scriptString(const std::string& text) {
  // The replace handler puts U+FFFD for invalid UTF-8, where the default one throws.
  std::string literal = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  for (std::size_t at = literal.find("</"); at != std::string::npos; at = literal.find("</", at)) {
    // JavaScript reads <\/ as </, so the value is unchanged.
    literal.replace(at, 2, "<\\/");
  }
  return literal;
}
