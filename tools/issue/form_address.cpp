#include "tools/issue/form_address.h"

#include "app/files.h"
#include "app/portal_address.h"

namespace formiqa {

using nlohmann::json;

namespace {

bool isFormPage(const PageInfo& page) {
  return page.Portal && page.HasForm && page.URL.find(":419:") != std::string::npos;
}

// The host's tracked address of the page, never the page's own word: it is opened again later.
void rememberWhileIdle(IssueTool& issue, const PageInfo& page, bool idle) {
  if (!idle || !isFormPage(page)) return;
  {
    std::lock_guard lock(issue.mu);
    issue.formURL = page.URL;
  }
  // Off the window thread, which delivers the page reports.
  issue.app.startTask([url = page.URL] { saveJSON(kFormAddressFile, url); });
}

Result<json> openIssuePage(IssueTool& issue, const Args&) {
  App& app = issue.app;
  std::string target;
  {
    std::lock_guard lock(issue.mu);
    target = portalAddressOnly(issue.formURL);
  }
  if (target.empty()) {
    std::lock_guard lock(app.mu);
    if (!app.session.empty() && !app.page.URL.empty())
      target = resolveURL(app.page.URL, "f?p=112:419:" + app.session + ":::419::");
  }
  if (target.empty()) return std::unexpected("Log in to the portal first");
  app.b.Navigate(target);
  return true;
}

}  // namespace

std::string loadSavedFormAddress() { return loadSavedText(kFormAddressFile); }

void addFormAddress(IssueTool& issue) {
  issue.app.addPageListener([&issue](const PageInfo& page, bool idle) { rememberWhileIdle(issue, page, idle); });
  issue.addCommand("openIssuePage", openIssuePage);
}

}  // namespace formiqa
