#include <httplib.h>

#include "apex_address.hpp"
#include "http_replies.hpp"
#include "page_catalog.hpp"
#include "portal.hpp"
#include "routes.hpp"

namespace {

// Like APEX: a page asked for without a live session answers with the login page.
void showPage(Portal& portal, const ApexAddress& address, httplib::Response& response) {
  if (!portal.sessions.isLive(address.session)) {
    sendHtml(response, loginPage("", ""));
    return;
  }
  PageRequest request{address.session, address.items};
  std::optional<int> pageId = address.page.empty() ? std::optional<int>(homePageId) : pageNumber(address.page);
  if (pageId == loginPageId) {
    sendHtml(response, loginPage("", ""));
    return;
  }
  PageRenderer render = pageId ? findPage(*pageId) : nullptr;
  if (render == nullptr) {
    sendHtml(response, pageNotFound(request, address.page), 404);
    return;
  }
  sendHtml(response, render(request));
}

}  // namespace

void addPageRoutes(httplib::Server& server, Portal& portal) {
  server.Get("/ords/f", [&portal](const httplib::Request& request, httplib::Response& response) {
    ApexAddress address = parseApexAddress(request.get_param_value("p"));
    if (address.app != std::to_string(portalAppId)) {
      sendHtml(response, "<h1>Application " + std::to_string(portalAppId) + " only</h1>", 404);
      return;
    }
    showPage(portal, address, response);
  });

  server.Get("/ords/apex_authentication.logout", [&portal](const httplib::Request& request,
                                                          httplib::Response& response) {
    portal.sessions.end(request.get_param_value("p_session_id"));
    sendRedirect(response, pageRedirect(homePageId, ""));
  });

  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    sendRedirect(response, "/ords/f?p=" + std::to_string(portalAppId));
  });
}
