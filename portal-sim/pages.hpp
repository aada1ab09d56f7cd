// The portal's pages. Each page's markup lives in its own page_*.cpp.
#pragma once

#include <map>
#include <string>

// What a signed-in page is rendered from: the session and the item values given in the address.
struct PageRequest {
  std::string session;
  std::map<std::string, std::string> items;

  std::string item(const std::string& name) const;
};

// Page 101. `userName` refills the user box after a failed attempt.
std::string loginPage(const std::string& userName, const std::string& errorMessage);
// Page 102: the login page of a returning user, whose user box is disabled (P102_USER names the user).
std::string rememberedUserLoginPage(const std::string& userName);

std::string homePage(const PageRequest& request);              // page 1
std::string duplicateReportingPage(const PageRequest& request);  // page 3
std::string frameTestPage(const PageRequest& request);         // page 9
std::string expIssuePage(const PageRequest& request);          // page 419

// A signed-in address naming a page this application does not have.
std::string pageNotFound(const PageRequest& request, const std::string& page);
