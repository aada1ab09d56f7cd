#pragma once
// Where the portal is, and which addresses belong to it.
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

// The real portal's host name, fixed at build time.
std::string_view defaultPortalHost();

// FORMIQA_PORTAL when set and not empty, else https://<default host>/ords/f?p=112. Read at each use.
std::string portalStartURL();

// The address at which the host itself serves the home page; nothing else can answer there.
inline constexpr std::string_view kHomeURL = "https://formiqa.invalid/";
bool isHomeURL(std::string_view url);

struct URLParts {
  std::string scheme;    // empty for a relative reference
  std::string host;      // host with port, as written; empty when the address names none
  std::string hostname;  // host without port
};

// Parses an absolute address or a relative reference; nothing for text that is no address.
std::optional<URLParts> parseURL(std::string_view url);

// The portal host the page script compares pages with: the start address's host with port,
// the default host when the address cannot be parsed, empty when it names no host.
std::string portalHostOf(std::string_view startURL);

// The portal host for the current settings.
std::string currentPortalHost();

// A page belongs to the portal when its host with port is the portal host, or its host name is
// the default portal host or one of its sub-domains; letter case does not matter.
bool isPortalURL(std::string_view url, std::string_view portalHost);

// A portal-relative reference resolved against the current page's address.
std::string resolveURL(std::string_view base, std::string_view ref);

}  // namespace formiqa
