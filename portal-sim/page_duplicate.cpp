// Page 3: Duplicate Reporting, built in the older table layout (label cell, control cell).
#include "apex_page.hpp"
#include "html_text.hpp"
#include "pages.hpp"
#include "ut_markup.hpp"

namespace {

std::string tableRow(const std::string& itemId, const std::string& label, const std::string& value) {
  return "<tr><td align=\"right\" nowrap=\"nowrap\"><label for=\"" + itemId + "\"><span class=\"t-Form-label\">" +
         label + "</span></label></td>"
         "<td align=\"left\"><input type=\"text\" id=\"" + itemId + "\" name=\"" + itemId +
         "\" class=\"text_field apex-item-text\" value=\"" + escapeHtml(value) + "\" size=\"20\"></td></tr>\n";
}

}  // namespace

std::string duplicateReportingPage(const PageRequest& request) {
  std::string search = "<table class=\"formlayout\" role=\"presentation\">\n" +
                       tableRow("P3_ADSCODE2", "AD Code", request.item("P3_ADSCODE2")) +
                       tableRow("P3_EXP_SERIAL2", "EXP Serial", request.item("P3_EXP_SERIAL2")) +
                       tableRow("P3_EXP_YEAR2", "EXP Year", request.item("P3_EXP_YEAR2")) +
                       "<tr><td></td><td>" + utSubmitButton("B_SEARCH", "SEARCH", "SEARCH", true) + "</td></tr>\n"
                       "</table>\n";

  ApexPage page;
  page.pageId = 3;
  page.title = "Duplicate Reporting";
  page.session = request.session;
  page.content = utRegion("R_DUP_SEARCH", "Duplicate Reporting", search);
  return renderApexPage(page);
}
