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

// An address's origin as browsers write it: "scheme://host[:port]" in lower case, without the
// scheme's default port; empty when the address names no host.
std::string originOf(std::string_view url);

// The portal origin the pages are compared with: the start address's origin, the default
// portal's when the address cannot be parsed, empty when it names no host.
std::string portalOriginOf(std::string_view startURL);

// The portal origin for the current settings.
std::string currentPortalOrigin();

// A page (or an execution context's origin) belongs to the portal when its origin is the portal
// origin, or when it is served over https by the default portal host or one of its sub-domains.
// Over plain http the default host proves nothing: any network on the way can answer there.
bool isPortalURL(std::string_view url, std::string_view portalOrigin);

// `url` when it belongs to the portal as now configured, else the empty text: a remembered
// address is opened only while it still names the portal.
std::string portalAddressOnly(const std::string& url);

// A portal page's address to remember and open again: its page and session parts only. Of an APEX
// "f?p=App:Page:Session:Request:Debug:ClearCache:Items:Values:PrinterFriendly" address the
// application, page, session and clear-cache parts stay; of a friendly address ("/r/...") the
// session and clear parameters. Everything else is one-time (a request, item values, a
// success_msg, a checksum, the fragment): opened again, it would repeat a request or show an
// earlier message as if it were new.
std::string pageAndSessionOnly(std::string_view url);

// The page the host itself serves: any address of the home page's origin.
bool isHomeOrigin(std::string_view url);

// A portal-relative reference resolved against the current page's address.
std::string resolveURL(std::string_view base, std::string_view ref);

}  // namespace formiqa
