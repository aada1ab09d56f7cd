// Page 1: the home page with the menu of the portal's forms.
#include "apex_address.hpp"
#include "apex_page.hpp"
#include "pages.hpp"
#include "ut_markup.hpp"

namespace {

// The suffix leaves the request empty, sets debug to NO and passes no items. The label is inserted
// as it stands, so it must already be valid HTML.
std::string menuEntry(int pageId, const std::string& label, const std::string& session) {
  return "<li class=\"t-LinksList-item\"><a href=\"" + pageLink(pageId, session) +
         "::NO:::\" class=\"t-LinksList-link\"><span class=\"t-LinksList-label\">" + label + "</span></a></li>\n";
}

}  // namespace

// Both links carry the current session, so the form opens for the user who is already signed in.
std::string homePage(const PageRequest& request) {
  std::string menu = "<ul class=\"t-LinksList\" id=\"menu\">\n" +
                     menuEntry(419, "EXP Issue", request.session) +
                     menuEntry(3, "Duplicate Reporting", request.session) + "</ul>\n";

  ApexPage page;
  page.pageId = homePageId;
  page.title = "Home";
  page.session = request.session;
  page.content = utRegion("R_MENU", "Menu", menu);
  return renderApexPage(page);
}
