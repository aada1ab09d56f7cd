// Page 9: another portal page inside an iframe, for tests of framed pages.
// The framed page is P9_PAGE from the address, EXP Issue when not given.
#include "apex_address.hpp"
#include "apex_page.hpp"
#include "pages.hpp"
#include "ut_markup.hpp"

std::string frameTestPage(const PageRequest& request) {
  int framedPage = pageNumber(request.item("P9_PAGE")).value_or(419);
  std::string frame = "<iframe id=\"frame_test\" title=\"Framed portal page\" src=\"" +
                      pageLink(framedPage, request.session) +
                      "\" style=\"width:100%;height:480px;border:1px solid #e0e0e0\"></iframe>\n";

  ApexPage page;
  page.pageId = 9;
  page.title = "Frame test";
  page.session = request.session;
  page.content = utRegion("R_FRAME", "Frame test", frame);
  return renderApexPage(page);
}
