/*
 * Takes addresses apart and decides which belong to the portal or to the home page. parseURL is
 * the base: originOf builds a comparable origin from its parts, and isPortalURL and isHomeOrigin
 * compare such origins. The portal's own origin is worked out again from the environment at each
 * call, so no state is kept here. pageAndSessionOnly and resolveURL cut the address as plain text
 * without parsing it.
 */
#include "app/portal_address.h"

#include "app/environment.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace formiqa {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // Taking each byte as unsigned char matters: tolower is undefined for the negative values a
  // plain char can have.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool isSchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

// "scheme:" at the start, when there is one.
size_t schemeLength(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  size_t i = 1;
  while (i < url.size() && isSchemeChar(url[i])) ++i;
  return i < url.size() && url[i] == ':' ? i : 0;
}

bool hasBadCharacter(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool validPercentEscapes(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Two digits must follow: in "a%4" the sign is at 1 and 1 + 2 reaches the size 3, so the text
    // is refused.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
  }
  return true;
}

// Splits "host:port" into the host name; nothing when the port is not a number.
std::optional<std::string> hostnameOf(std::string_view host) {
  size_t portColon = std::string_view::npos;
  // A bracketed IPv6 address has colons of its own, so the port's colon counts only right after
  // the bracket: "[::1]:80" gives "[::1]".
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return std::nullopt;
      portColon = close + 1;
    }
  } else {
    portColon = host.rfind(':');
  }
  if (portColon == std::string_view::npos) return std::string(host);
  std::string_view port = host.substr(portColon + 1);
  // An empty port passes, since all_of holds for no characters: "host:" gives "host".
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
  return std::string(host.substr(0, portColon));
}

// The parts of text between the separators, empty ones included.
std::vector<std::string_view> splitOn(std::string_view text, char separator) {
  // The parts are views into the text and must not outlive it. "a::b" gives "a", "" and "b"; an
  // empty text gives one empty part.
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// "App:Page:Session" of an f?p value, and ":::ClearCache" when it has one.
std::string apexPageAndSession(std::string_view value) {
  std::vector<std::string_view> parts = splitOn(value, ':');
  std::string kept;
  for (size_t i = 0; i < 3 && i < parts.size(); ++i) {
    if (i > 0) kept += ':';
    kept += parts[i];
  }
  // The three colons leave the request and debug places empty and keep clear-cache sixth:
  // "112:419:55:REQ:NO:419" becomes "112:419:55:::419".
  if (parts.size() > 5 && !parts[5].empty()) {
    kept += ":::";
    kept += parts[5];
  }
  return kept;
}

}  // namespace

std::string_view defaultPortalHost() { return FORMIQA_DEFAULT_PORTAL_HOST; }

std::string portalStartURL() {
  if (std::string configured = environmentVariable("FORMIQA_PORTAL"); !configured.empty()) return configured;
  return "https://" + std::string(defaultPortalHost()) + "/ords/f?p=112";
}

bool isHomeURL(std::string_view url) { return url.starts_with(kHomeURL); }

std::optional<URLParts> parseURL(std::string_view url) {
  if (hasBadCharacter(url) || !validPercentEscapes(url)) return std::nullopt;
  URLParts parts;
  size_t schemeLen = schemeLength(url);
  parts.scheme = lower(url.substr(0, schemeLen));
  std::string_view rest = url.substr(schemeLen ? schemeLen + 1 : 0);
  // "/r/x" or "mailto:x" is a valid address without a host; callers see that by the empty host
  // field.
  if (!rest.starts_with("//")) return parts;
  // With no slash, question mark or hash the search gives npos; less 2 it is still past the end,
  // and substr stops there.
  std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.find(' ') != std::string_view::npos) return std::nullopt;
  auto hostname = hostnameOf(authority);
  if (!hostname) return std::nullopt;
  parts.host = std::string(authority);
  parts.hostname = *hostname;
  return parts;
}

std::string originOf(std::string_view url) {
  auto parts = parseURL(url);
  if (!parts || parts->scheme.empty() || parts->host.empty()) return "";
  std::string host = lower(parts->host);
  std::string defaultPort = parts->scheme == "https" ? ":443" : parts->scheme == "http" ? ":80" : "";
  if (!defaultPort.empty() && host.ends_with(defaultPort)) host.resize(host.size() - defaultPort.size());
  return parts->scheme + "://" + host;
}

std::string portalOriginOf(std::string_view startURL) {
  if (!parseURL(startURL)) return "https://" + lower(defaultPortalHost());
  return originOf(startURL);
}

std::string currentPortalOrigin() { return portalOriginOf(portalStartURL()); }

bool isPortalURL(std::string_view url, std::string_view portalOrigin) {
  // A portal address that names no site (FORMIQA_PORTAL without a host) makes no page the portal's.
  auto parts = parseURL(url);
  // The empty origin must be refused before the comparison: originOf also gives empty text for an
  // address without a host, and the two would match.
  if (!parts || portalOrigin.empty()) return false;
  if (originOf(url) == portalOrigin) return true;
  std::string hostname = lower(parts->hostname);
  std::string home = lower(defaultPortalHost());
  // The dot before the default host keeps out a longer name that merely ends in the same letters.
  // The port is not looked at here.
  return parts->scheme == "https" && (hostname == home || hostname.ends_with("." + home));
}

std::string portalAddressOnly(const std::string& url) {
  return isPortalURL(url, currentPortalOrigin()) ? url : std::string();
}

std::string pageAndSessionOnly(std::string_view url) {
  // The fragment goes first, since a question mark inside it would otherwise be taken for the
  // start of the query.
  url = url.substr(0, url.find('#'));
  size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  std::vector<std::string_view> params = splitOn(url.substr(query + 1), '&');
  std::string kept;
  for (std::string_view param : params) {
    if (!param.starts_with("p=")) continue;
    // Assigned, not appended: with several "p=" parameters the last one stays.
    kept = "p=";
    kept += apexPageAndSession(param.substr(2));
  }
  // Only without a "p=" parameter are the friendly ones gathered: "session=5&x=1&clear=3" becomes
  // "session=5&clear=3".
  if (kept.empty()) {
    for (std::string_view param : params) {
      if (!param.starts_with("session=") && !param.starts_with("clear=")) continue;
      if (!kept.empty()) kept += '&';
      kept += param;
    }
  }
  std::string address(url.substr(0, query));
  if (!kept.empty()) {
    address += '?';
    address += kept;
  }
  return address;
}

// Comparing origins also accepts the home address without its final slash, which the prefix test
// in isHomeURL does not.
bool isHomeOrigin(std::string_view url) { return originOf(url) == originOf(kHomeURL); }

std::string resolveURL(std::string_view base, std::string_view ref) {
  if (ref.starts_with("http")) return std::string(ref);
  size_t slash = base.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return std::string(ref);
  size_t query = base.find('?');
  if (query != std::string_view::npos && query > 0 && query < slash) {
    slash = base.rfind('/', query);
    if (slash == std::string_view::npos) return std::string(ref);
  }
  return std::string(base.substr(0, slash + 1)) + std::string(ref);
}

}  // namespace formiqa
