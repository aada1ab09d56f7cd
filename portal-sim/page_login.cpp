// Page 101: the APEX login region with user name, password and Sign In.
#include "apex_address.hpp"
#include "apex_page.hpp"
#include "html_text.hpp"
#include "pages.hpp"

namespace {

// Builds one labelled input. Only value is escaped, since it can hold text a user typed; the other
// arguments are fixed text from the callers. The type also picks the CSS class: "text" gets the
// text field class, anything else the password one. Pressing Enter in the box submits LOGIN, just
// as the Sign In button does.
std::string loginField(const std::string& itemId, const std::string& label, const std::string& type,
                       const std::string& value, const std::string& autocomplete) {
  return "<div class=\"t-Form-fieldContainer t-Form-fieldContainer--hiddenLabel apex-item-wrapper\" id=\"" +
         itemId + "_CONTAINER\">\n"
         "<div class=\"t-Form-labelContainer\"><label for=\"" + itemId + "\" id=\"" + itemId +
         "_LABEL\" class=\"t-Form-label\">" + label + "</label></div>\n"
         "<div class=\"t-Form-inputContainer\"><div class=\"t-Form-itemWrapper\">"
         "<input type=\"" + type + "\" id=\"" + itemId + "\" name=\"" + itemId + "\" placeholder=\"" + label +
         "\" class=\"" + (type == "text" ? "text_field apex-item-text" : "password apex-item-text") +
         "\" value=\"" + escapeHtml(value) + "\" size=\"40\" autocomplete=\"" + autocomplete +
         "\" onkeypress=\"return apex.submit({request:'LOGIN',submitIfEnter:event})\"></div></div>\n"
         "</div>\n";
}

}  // namespace

namespace {

// The returning-user variant: a branch code box first, then the remembered user name shown in a
// disabled box (sent through a hidden field, as a disabled box is not submitted).
std::string rememberedUserFields(const std::string& userName) {
  // The visible box has the id but no name, and the hidden field the name but no id. So a lookup
  // by id finds the disabled box, while the post holds P101_USERNAME once. The name is written
  // twice and escaped both times.
  return "<div class=\"t-Form-fieldContainer apex-item-wrapper\" id=\"P102_BRANCH_CONTAINER\">\n"
         "<div class=\"t-Form-labelContainer\"><label for=\"P102_BRANCH\" class=\"t-Form-label\">Branch code"
         "</label></div>\n<div class=\"t-Form-inputContainer\"><input type=\"text\" id=\"P102_BRANCH\" "
         "name=\"P102_BRANCH\" class=\"text_field apex-item-text\" size=\"10\"></div>\n</div>\n"
         "<div class=\"t-Form-fieldContainer apex-item-wrapper\" id=\"P101_USERNAME_CONTAINER\">\n"
         "<div class=\"t-Form-labelContainer\"><label for=\"P101_USERNAME\" class=\"t-Form-label\">Username"
         "</label></div>\n<div class=\"t-Form-inputContainer\"><input type=\"text\" id=\"P101_USERNAME\" "
         "class=\"text_field apex-item-text\" value=\"" + escapeHtml(userName) + "\" disabled>"
         "<input type=\"hidden\" name=\"P101_USERNAME\" value=\"" + escapeHtml(userName) + "\"></div>\n</div>\n" +
         loginField("P101_PASSWORD", "Password", "password", "", "current-password");
}

// Wraps ready-made field markup in the region's heading and Sign In button. The button has type
// "button", so it does not submit by itself; the post goes through apex.submit.
std::string loginRegion(const std::string& fields) {
  return "<div class=\"t-Login-region t-Form--stretchInputs t-Form--labelsAbove\" id=\"R_LOGIN\" role=\"region\" "
         "aria-labelledby=\"R_LOGIN_heading\">\n"
         "<div class=\"t-Login-header\"><h1 class=\"t-Login-title\" id=\"R_LOGIN_heading\">EXP - Bangladesh Bank</h1>"
         "</div>\n"
         "<div class=\"t-Login-body\">\n" + fields +
         "</div>\n"
         "<div class=\"t-Login-buttons\"><button onclick=\"apex.submit('LOGIN');\" "
         "class=\"t-Button t-Button--hot t-Button--large t-Button--stretch\" type=\"button\" id=\"B_LOGIN\">"
         "<span class=\"t-Button-label\">Sign In</span></button></div>\n"
         "</div>\n";
}

}  // namespace

// Takes no error message, unlike loginPage, and sets no session on the page.
std::string rememberedUserLoginPage(const std::string& userName) {
  ApexPage page;
  page.pageId = loginPageId;  // posts as the login page
  page.title = "EXP - Sign In";
  page.content = loginRegion(rememberedUserFields(userName));
  return renderApexLoginPage(page);
}

// Both arguments may be empty, as in serveExpPrint's call for a session without a user. The user
// name is put back into its box, but the password box is built empty each time, so a typed
// password is not sent back.
std::string loginPage(const std::string& userName, const std::string& errorMessage) {
  // The frame around the fields is the same markup as in loginRegion. A change to the heading, the
  // ids or the button has to be made in both places to keep the two login pages alike.
  std::string content =
      "<div class=\"t-Login-region t-Form--stretchInputs t-Form--labelsAbove\" id=\"R_LOGIN\" role=\"region\" "
      "aria-labelledby=\"R_LOGIN_heading\">\n"
      "<div class=\"t-Login-header\"><h1 class=\"t-Login-title\" id=\"R_LOGIN_heading\">EXP - Bangladesh Bank</h1>"
      "</div>\n"
      "<div class=\"t-Login-body\">\n" +
      loginField("P101_USERNAME", "Username", "text", userName, "username") +
      loginField("P101_PASSWORD", "Password", "password", "", "current-password") +
      "</div>\n"
      "<div class=\"t-Login-buttons\"><button onclick=\"apex.submit('LOGIN');\" "
      "class=\"t-Button t-Button--hot t-Button--large t-Button--stretch\" type=\"button\" id=\"B_LOGIN\">"
      "<span class=\"t-Button-label\">Sign In</span></button></div>\n"
      "</div>\n";

  ApexPage page;
  page.pageId = loginPageId;
  page.title = "EXP - Sign In";
  page.content = content;
  page.errorMessage = errorMessage;
  // Uses the login renderer, not the renderApexPage of the signed-in pages.
  return renderApexLoginPage(page);
}
