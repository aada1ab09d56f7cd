// The document around every portal page: head, the page form wwvFlowForm with
// its hidden APEX fields, header with sign-out, message areas and the apex object.
#pragma once

#include <string>
#include <vector>

struct ApexPage {
  int pageId = 0;
  std::string title;
  std::string session;  // empty on the login page
  std::string content;
  std::string successMessage;
  std::string errorMessage;
  std::vector<std::string> errors;  // several messages, listed under "N errors have occurred"
  std::string script;               // the page's own script, run after the apex object is set up
};

// A signed-in page: header with the application name and the sign-out link, then the content.
std::string renderApexPage(const ApexPage& page);

// The login page layout: no header, the content centred.
std::string renderApexLoginPage(const ApexPage& page);
