// The portal's pages. Each page's markup lives in its own page_*.cpp.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Portal;

// What a signed-in page is rendered from: the session and the item values given in the
// address (or submitted, when a page comes back after its own submit).
struct PageRequest {
  std::string session;
  std::map<std::string, std::string> items;
  const Portal* portal = nullptr;
  std::string successMessage;       // the success_msg of an APEX redirect
  std::vector<std::string> errors;  // validation messages of a refused submit
  std::string alert;                // a browser alert the page raises as it loads
  std::string notice;               // plain words printed above the regions, outside any message area

  PageRequest() = default;
  PageRequest(std::string session, std::map<std::string, std::string> items)
      : session(std::move(session)), items(std::move(items)) {}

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
