/*
 * Wraps ready-made page content into a complete HTML document. Both render functions open the
 * document and the form, add messages and content, and let documentEnd close the form and append
 * the scripts. The signed-in layout also has a header and a title bar. Content and script are
 * inserted as they are, so the caller must already have escaped any data in them.
 */
#include "apex_page.hpp"

#include "apex_address.hpp"
#include "apex_client_script.hpp"
#include "html_text.hpp"
#include "jet_date_script.hpp"
#include "theme_style.hpp"
#include "ut_markup.hpp"

namespace {

std::string documentStart(const ApexPage& page, const std::string& bodyClass) {
  std::string pageId = std::to_string(page.pageId);
  return "<!DOCTYPE html>\n"
         "<html class=\"no-js page-" + pageId + " app-" + std::to_string(portalAppId) + "\" lang=\"en\">\n"
         "<head>\n<meta charset=\"utf-8\">\n<title>" + escapeHtml(page.title) + "</title>\n"
         "<link rel=\"stylesheet\" href=\"" + std::string(themeStyleAddress) + "\">\n</head>\n"
         "<body class=\"" + bodyClass + "\">\n";
}

// The form opened here is closed in documentEnd, so controls in the content are posted with it.
// The client script looks up these hidden fields by id; pRequest starts empty and is filled on
// submit.
std::string formStart(const ApexPage& page) {
  return "<form role=\"none\" action=\"wwv_flow.accept\" method=\"post\" name=\"wwv_flow\" id=\"wwvFlowForm\" "
         "novalidate autocomplete=\"off\">\n"
         "<input type=\"hidden\" name=\"p_flow_id\" value=\"" + std::to_string(portalAppId) + "\" id=\"pFlowId\">\n"
         "<input type=\"hidden\" name=\"p_flow_step_id\" value=\"" + std::to_string(page.pageId) +
         "\" id=\"pFlowStepId\">\n"
         "<input type=\"hidden\" name=\"p_instance\" value=\"" + escapeHtml(page.session) + "\" id=\"pInstance\">\n"
         "<input type=\"hidden\" name=\"p_request\" value=\"\" id=\"pRequest\">\n";
}

std::string documentEnd(const ApexPage& page) {
  // The page's own script comes after the shared one because it may use window.apex as soon as it
  // runs. Both sit behind the content, so the elements they look up already exist.
  std::string own = page.script.empty() ? "" : "<script>" + page.script + "</script>\n";
  return "</form>\n<script>" + std::string(apexClientScript) + std::string(jetDateScript) + "</script>\n" + own +
         "</body>\n</html>\n";
}

std::string messages(const ApexPage& page) {
  // A list of errors takes precedence: when it has entries, the single errorMessage is not shown.
  return utSuccessMessage(page.successMessage) +
         (page.errors.empty() ? utErrorMessage(page.errorMessage) : utErrorList(page.errors));
}

std::string header(const std::string& session) {
  return "<header class=\"t-Header\" id=\"t_Header\" role=\"banner\">\n"
         "<a href=\"" + pageLink(homePageId, session) + "\" class=\"t-Header-logo\">EXP - Bangladesh Bank</a>\n"
         "<div class=\"t-Header-navBar\"><a class=\"t-Button t-Button--header\" id=\"logout\" href=\"" +
         escapeHtml(logoutLink(session)) + "\">Sign Out</a></div>\n"
         "</header>\n";
}

}  // namespace

std::string renderApexPage(const ApexPage& page) {
  // Three layout blocks stay open around the content and are closed together at the end, after the
  // inner block; a change to the opening tags must keep that count.
  return documentStart(page, "t-PageBody t-PageBody--hideLeft apex-top-nav") + formStart(page) +
         header(page.session) +
         "<div class=\"t-Body\"><div class=\"t-Body-main\">\n"
         "<div class=\"t-Body-title\" id=\"t_Body_title\"><h1>" + escapeHtml(page.title) + "</h1></div>\n"
         "<div class=\"t-Body-content\" id=\"t_Body_content\">\n" +
         messages(page) + "<div class=\"t-Body-contentInner\">\n" + page.content + "</div>\n"
         "</div></div></div>\n" + documentEnd(page);
}

std::string renderApexLoginPage(const ApexPage& page) {
  return documentStart(page, "t-PageBody--login no-anim apex-top-nav") + formStart(page) +
         "<div class=\"t-Body\"><div class=\"t-Body-content\" id=\"t_Body_content\">\n" +
         messages(page) + "<div class=\"t-Login-container\">\n" + page.content + "</div>\n"
         "</div></div>\n" + documentEnd(page);
}
