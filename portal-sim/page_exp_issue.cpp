// Page 419: EXP Issue, the form an EXP is created from.
#include "apex_page.hpp"
#include "pages.hpp"
#include "ut_markup.hpp"

std::string expIssuePage(const PageRequest& request) {
  std::string form = utTextField("P419_TOS_NO", "Master LC/Contract No", request.item("P419_TOS_NO"));
  std::string buttons = utSubmitButton("B_CREATE", "Create", "CREATE", true);

  ApexPage page;
  page.pageId = 419;
  page.title = "EXP Issue";
  page.session = request.session;
  page.content = utRegion("R_EXP_ISSUE", "EXP Issue", form, buttons);
  return renderApexPage(page);
}
