#include "tools/issue/form_address.h"

#include "app/commands.h"
#include "app/files.h"
#include "app/portal_address.h"

namespace formiqa {

using nlohmann::json;

namespace {

bool isFormPage(const PageInfo& page) {
  return page.Portal && page.HasForm && page.URL.find(":419:") != std::string::npos;
}

// The host's tracked address of the page, never the page's own word: it is opened again later,
// so only its page and session parts are kept.
void rememberWhileIdle(IssueTool& issue, const PageInfo& page, bool idle) {
  if (!idle || !isFormPage(page)) return;
  std::string address = pageAndSessionOnly(page.URL);
  {
    std::lock_guard lock(issue.mu);
    issue.formURL = address;
  }
  saveRememberedAddress(issue.app, kFormAddressFile, address, "EXP Issue form");
}

Result<json> openIssuePage(IssueTool& issue, const Args&) {
  std::string remembered;
  {
    std::lock_guard lock(issue.mu);
    remembered = issue.formURL;
  }
  return openPortalPage(issue.app, remembered, "f?p=112:419:<session>:::419::");
}

}  // namespace

std::string loadSavedFormAddress() {
  std::string saved = loadSavedText(kFormAddressFile);
  return saved.empty() ? saved : pageAndSessionOnly(saved);
}

void addFormAddress(IssueTool& issue) {
  issue.app.addPageListener([&issue](const PageInfo& page, bool idle) { rememberWhileIdle(issue, page, idle); });
  issue.addCommand("openIssuePage", openIssuePage);
}

}  // namespace formiqa
