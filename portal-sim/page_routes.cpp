/*
 * Answers the portal's GET addresses: pages, the print file, sign-out, the stylesheet and the bare
 * root. A page address is parsed, its application number checked, and showPage then runs inside
 * serveWithFaults, so an armed fault can spoil the answer. Once that returns, the notice and the
 * hostile script are applied to the finished response. The handlers hold the Portal by reference,
 * so it must outlive the server.
 */
#include <httplib.h>

#include "apex_address.hpp"
#include "exp_print.hpp"
#include "fault_replies.hpp"
#include "hostile_login.hpp"
#include "http_replies.hpp"
#include "page_catalog.hpp"
#include "portal.hpp"
#include "routes.hpp"
#include "theme_style.hpp"

namespace {

// Kept apart from the catalogue: showPage hands this page to serveExpPrint before findPage is
// reached, and faultTarget counts it as "pdf".
constexpr int expPrintPageId = 482;

// Like APEX: a page asked for without a live session answers with the login page.
void showPage(Portal& portal, const ApexAddress& address, const httplib::Request& http,
              httplib::Response& response) {
  // Comes first because it needs no session. The comparison is of text, so only the exact digits
  // of the page number match.
  if (address.page == std::to_string(rememberedLoginPageId)) {
    auto user = address.items.find("P102_USER");
    sendHtml(response, rememberedUserLoginPage(user == address.items.end() ? "" : user->second));
    return;
  }
  // Still signed in: an address without a session goes on in the session of the cookie.
  if (std::string joined = sessionFromCookie(http); address.session.empty() && portal.sessions.isLive(joined)) {
    // No page means home, and so does a page that yields no number. The same bad page with a live
    // session in its address ends in the 404 below instead. Only page and session go into the
    // redirect; the address's items are not passed on.
    std::optional<int> page = address.page.empty() ? std::optional<int>(homePageId) : pageNumber(address.page);
    sendRedirect(response, pageRedirect(page.value_or(homePageId), joined));
    return;
  }
  // Stands ahead of the session check below, so serveExpPrint gets the session just as the address
  // gave it, live or not.
  if (pageNumber(address.page) == expPrintPageId) {
    auto exp = address.items.find("P482_EXP_NO");
    serveExpPrint(portal, address.session, exp == address.items.end() ? "" : exp->second, address.request == "PDF",
                  PrintVia::Page, response);
    return;
  }
  // Past this point the session is live, which the page renderers rely on.
  if (!portal.sessions.isLive(address.session)) {
    sendHtml(response, loginPage("", ""));
    return;
  }
  PageRequest request{address.session, address.items};
  request.portal = &portal;
  request.successMessage = http.get_param_value("success_msg");
  std::optional<int> pageId = address.page.empty() ? std::optional<int>(homePageId) : pageNumber(address.page);
  // An empty pageId equals no number, so it falls through to the 404. Asking for the login page
  // does not end the live session.
  if (pageId == loginPageId) {
    sendHtml(response, loginPage("", ""));
    return;
  }
  // A page without a number and a number without a renderer both end as null, so one check covers
  // the two.
  PageRenderer render = pageId ? findPage(*pageId) : nullptr;
  if (render == nullptr) {
    sendHtml(response, pageNotFound(request, address.page), 404);
    return;
  }
  sendHtml(response, render(request));
}

// What a fault armed for this page is given as its target: page 482 is an EXP's print.
std::string faultTarget(const ApexAddress& address) {
  // Follows the page asked for, not the one answered: a request for 419 without a session shows
  // the login page but still uses up a "load:419" fault. A page that is no number gives "load:0".
  std::optional<int> page = address.page.empty() ? std::optional<int>(homePageId) : pageNumber(address.page);
  if (page == expPrintPageId) return "pdf";
  return "load:" + std::to_string(page.value_or(0));
}

}  // namespace

void addPageRoutes(httplib::Server& server, Portal& portal) {
  server.Get("/ords/f", [&portal](const httplib::Request& request, httplib::Response& response) {
    ApexAddress address = parseApexAddress(request.get_param_value("p"));
    if (address.app != std::to_string(portalAppId)) {
      sendHtml(response, "<h1>Application " + std::to_string(portalAppId) + " only</h1>", 404);
      return;
    }
    serveWithFaults(portal.faults, faultTarget(address), request, response,
                    [&] { showPage(portal, address, request, response); });
    // Must come after serveWithFaults, since it edits the body already written there. Redirects
    // and error pages pass through unchanged.
    showNotice(portal.notice, response);
    if (portal.hostileLogin) addHostileScript(response);
  });

  // The PDF of an EXP print by itself: s the session, k1 the 18-digit EXP number.
  server.Get("/ords/apex_util.get_blob", [&portal](const httplib::Request& request, httplib::Response& response) {
    // Shares the "pdf" target with page 482, so one armed fault can hit either way of fetching the
    // print.
    serveWithFaults(portal.faults, "pdf", request, response, [&] {
      serveExpPrint(portal, request.get_param_value("s"), request.get_param_value("k1"), true, PrintVia::File,
                    response);
    });
  });

  server.Get("/ords/apex_authentication.logout", [&portal](const httplib::Request& request,
                                                          httplib::Response& response) {
    // The result is ignored: signing out of an unknown or ended session gets the same redirect.
    portal.sessions.end(request.get_param_value("p_session_id"));
    setSessionCookie(response, "");
    // The redirect carries no session, and the old one has ended, so showPage answers the next
    // request with the login page.
    sendRedirect(response, pageRedirect(homePageId, ""));
  });

  server.Get(std::string(themeStyleAddress), [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(themeStyle), "text/css");
  });

  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    // Leaves out page and session: showPage then goes on to the home page if the cookie's session
    // is live, and shows the login page otherwise.
    sendRedirect(response, "/ords/f?p=" + std::to_string(portalAppId));
  });
}
