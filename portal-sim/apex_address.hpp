// APEX page addresses: the value of `p` in f?p=APP:PAGE:SESSION:REQUEST:DEBUG:CLEAR:NAMES:VALUES.
#pragma once

#include <map>
#include <optional>
#include <string>

inline constexpr int portalAppId = 112;
inline constexpr int loginPageId = 101;
inline constexpr int rememberedLoginPageId = 102;
inline constexpr int homePageId = 1;

struct ApexAddress {
  std::string app;
  std::string page;  // number or alias, empty when not given
  std::string session;
  std::string request;
  std::string debug;
  std::string clearCache;
  std::map<std::string, std::string> items;  // item names paired with their values
};

// Splits the `p` value. Values wrapped in backslashes may hold commas, as in APEX.
ApexAddress parseApexAddress(const std::string& p);

// "f?p=112:PAGE:SESSION", the relative form the pages link with.
std::string pageLink(int page, const std::string& session);

// "/ords/f?p=112:PAGE:SESSION:::::", the form used in redirects.
std::string pageRedirect(int page, const std::string& session);

// The sign-out address: ends the session, then the login page shows.
std::string logoutLink(const std::string& session);

// Percent-encoding for a query parameter value.
std::string urlEncode(const std::string& text);

// The page field as a page number; nothing for aliases, blanks or absurd numbers.
std::optional<int> pageNumber(const std::string& page);
