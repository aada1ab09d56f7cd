/*
 * Answers the two POST addresses: page submits and the processes called by page scripts. A submit
 * is checked for application and page, then runs inside serveWithFaults, going to signIn for the
 * login page and to submitPage for the others. Pages 419 and 3 have their own handlers; other
 * pages just redirect back to themselves. Script calls are matched by exact process name and
 * answered without notice or hostile script.
 */
#include <httplib.h>

#include "amount_format.hpp"
#include "apex_address.hpp"
#include "duplicate.hpp"
#include "exp_issue.hpp"
#include "fault_replies.hpp"
#include "hostile_login.hpp"
#include "http_replies.hpp"
#include "pages.hpp"
#include "portal.hpp"
#include "routes.hpp"

namespace {

void signIn(Portal& portal, const httplib::Request& request, httplib::Response& response) {
  std::string user = request.get_param_value("P101_USERNAME");
  std::string password = request.get_param_value("P101_PASSWORD");
  // A session is opened only on success. Both refusals show the login page again with the user
  // name filled in, but not the password.
  switch (portal.logins.attempt(user, password)) {
    case LoginOutcome::SignedIn: {
      std::string session = portal.sessions.open(user);
      setSessionCookie(response, session);
      sendRedirect(response, pageRedirect(homePageId, session));
      return;
    }
    case LoginOutcome::InvalidCredentials:
      sendHtml(response, loginPage(user, "Invalid Login Credentials"));
      return;
    case LoginOutcome::Locked:
      sendHtml(response, loginPage(user, "Your account is locked. Contact the administrator."));
      return;
  }
}

// A page submitted in a live session goes back to the same page, APEX's default branch,
// unless the page processes its submits itself (Create on 419, Search and Apply Changes on 3).
void submitPage(Portal& portal, int pageId, const httplib::Request& request, httplib::Response& response) {
  // The session comes from the submitted form, not from the cookie, so a form left open after its
  // session ended gets the login page.
  std::string session = request.get_param_value("p_instance");
  if (!portal.sessions.isLive(session)) {
    sendHtml(response, loginPage("", ""));
    return;
  }
  // The session is already known to be live when either page's own handler is called.
  if (pageId == 419) {
    submitExpIssue(portal, session, request, response);
    return;
  }
  if (pageId == 3) {
    submitDuplicate(portal, session, request, response);
    return;
  }
  sendRedirect(response, pageRedirect(pageId, session));
}

}  // namespace

void addSubmitRoutes(httplib::Server& server, Portal& portal) {
  server.Post("/ords/wwv_flow.accept", [&portal](const httplib::Request& request, httplib::Response& response) {
    // Empty when the field holds no page number; the check below must precede every *pageId.
    std::optional<int> pageId = pageNumber(request.get_param_value("p_flow_step_id"));
    if (request.get_param_value("p_flow_id") != std::to_string(portalAppId) || !pageId) {
      sendHtml(response, "<h1>Bad submit: p_flow_id and p_flow_step_id are required</h1>", 400);
      return;
    }
    // The target names the submitted page, so a submit of page 3 can be spoiled only by faults
    // armed for "submit:3".
    serveWithFaults(portal.faults, "submit:" + std::to_string(*pageId), request, response, [&] {
      // The login page has to bypass submitPage, whose session check would refuse a user who has
      // no session yet.
      if (*pageId == loginPageId) {
        signIn(portal, request, response);
      } else {
        submitPage(portal, *pageId, request, response);
      }
    });
    // Runs on the finished response: a refused login, sent as a page, can show the notice, while a
    // redirect is left alone and the page it leads to shows it.
    showNotice(portal.notice, response);
    if (portal.hostileLogin) addHostileScript(response);
  });

  // Application processes called by the pages' scripts (apex.server.process).
  server.Post("/ords/wwv_flow.ajax", [&portal](const httplib::Request& request, httplib::Response& response) {
    // The whole value is compared, prefix included, so "FORMAT_AMOUNT" alone gets the 404.
    std::string asked = request.get_param_value("p_request");
    if (asked == "APPLICATION_PROCESS=FORMAT_AMOUNT") {
      serveWithFaults(portal.faults, "process:FORMAT_AMOUNT", request, response,
                      [&] { answerFormatAmount(request, response); });
      return;
    }
    // Unknown processes are turned away before serveWithFaults, so they use up no fault.
    if (asked != "APPLICATION_PROCESS=LOAD_CONTRACT") {
      response.status = 404;
      response.set_content(R"({"error":"No such process."})", "application/json");
      return;
    }
    // The process name is the fault target, which lets a test spoil this call without touching
    // page loads or submits.
    serveWithFaults(portal.faults, "process:LOAD_CONTRACT", request, response,
                    [&] { loadContract(portal, request.get_param_value("p_instance"), request, response); });
  });
}
