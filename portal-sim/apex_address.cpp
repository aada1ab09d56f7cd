/*
 * Reads and writes the addresses that carry page, session and item values. parseApexAddress cuts
 * the text at colons first and only then pairs the comma-separated names with their values, so
 * backslashes protect commas but not colons. The link builders go the other way, from a page
 * number and session to an address.
 */
#include "apex_address.hpp"

#include <cctype>
#include <vector>

namespace {

std::vector<std::string> splitOn(const std::string& text, char separator) {
  // Starting with one part means empty text gives one empty field, and neighbouring separators
  // keep their empty field, so later positions do not shift.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Item values: comma separated; a value may be wrapped in backslashes to carry commas.
std::vector<std::string> splitItemValues(const std::string& text) {
  std::vector<std::string> values(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash opens a wrapped value only at its start; in "a\b" it stays as text. "\a,b\,c"
    // gives "a,b" and "c".
    bool atValueStart = values.back().empty() && (i == 0 || text[i - 1] == ',');
    if (c == '\\' && (quoted || atValueStart)) {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      values.emplace_back();
    } else {
      values.back() += c;
    }
  }
  return values;
}

std::string fieldAt(const std::vector<std::string>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

}  // namespace

ApexAddress parseApexAddress(const std::string& p) {
  std::vector<std::string> fields = splitOn(p, ':');
  ApexAddress address;
  address.app = fieldAt(fields, 0);
  address.page = fieldAt(fields, 1);
  address.session = fieldAt(fields, 2);
  address.request = fieldAt(fields, 3);
  address.debug = fieldAt(fields, 4);
  address.clearCache = fieldAt(fields, 5);

  std::string names = fieldAt(fields, 6);
  if (!names.empty()) {
    std::vector<std::string> itemNames = splitOn(names, ',');
    std::vector<std::string> itemValues = splitItemValues(fieldAt(fields, 7));
    for (std::size_t i = 0; i < itemNames.size(); ++i) {
      // A name without a value gets an empty one, surplus values are dropped, and a repeated name
      // keeps its last value.
      address.items[itemNames[i]] = fieldAt(itemValues, i);
    }
  }
  return address;
}

std::string pageLink(int page, const std::string& session) {
  return "f?p=" + std::to_string(portalAppId) + ":" + std::to_string(page) + ":" + session;
}

std::string pageRedirect(int page, const std::string& session) {
  return "/ords/" + pageLink(page, session) + ":::::";
}

std::string logoutLink(const std::string& session) {
  return "/ords/apex_authentication.logout?p_app_id=" + std::to_string(portalAppId) + "&p_session_id=" + session;
}

std::string urlEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  // The unsigned type matters: isalnum must not get a negative value, and the shift must give an
  // index from 0 to 15. A space, 0x20, becomes "%20".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return encoded;
}

std::optional<int> pageNumber(const std::string& page) {
  // Six digits at most keep std::stoi within an int; leading zeros pass, so "007" is 7.
  if (page.empty() || page.size() > 6) {
    return std::nullopt;
  }
  for (char c : page) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  return std::stoi(page);
}
