// Page 3: Duplicate Reporting, built in the older table layout (label cell,
// control cell, two items to a row). The search form is always there; the
// EXP's items show once the search items are given, as a conditional region.
#include <vector>

#include "apex_items.hpp"
#include "apex_page.hpp"
#include "code_lists.hpp"
#include "html_text.hpp"
#include "pages.hpp"
#include "ut_markup.hpp"

namespace {

constexpr int dateBuildMs = 400;
constexpr int slowDateBuildMs = 2000;

// A label cell and its control cell.
struct TableItem {
  std::string itemId;
  std::string label;  // as printed, a trailing colon included where the page has one
  std::string control;
  bool required = false;  // a leading asterisk
  std::string note;       // a remark printed after the label, in the same cell
};

TableItem item(const std::string& itemId, const std::string& label, const std::string& control,
               bool required = false, const std::string& note = "") {
  return {itemId, label, control, required, note};
}

std::string labelCell(const TableItem& item) {
  std::string mark = item.required ? "<span class=\"t-Form-required\">*</span>" : "";
  std::string note = item.note.empty() ? "" : " <span class=\"t-Form-labelNote\">" + escapeHtml(item.note) + "</span>";
  return "<td class=\"t-Form-labelCell\" align=\"right\" nowrap=\"nowrap\"><label for=\"" + item.itemId + "\">" +
         mark + escapeHtml(item.label) + "</label>" + note + "</td>";
}

std::string tableRow(const std::vector<TableItem>& items) {
  std::string html = "<tr>";
  for (const TableItem& item : items) {
    html += labelCell(item) + "<td align=\"left\">" + item.control + "</td>";
  }
  return html + "</tr>\n";
}

std::string table(const std::string& rows) {
  return "<table class=\"formlayout\" role=\"presentation\">\n" + rows + "</table>\n";
}

TableItem text(const std::string& itemId, const std::string& label, bool required = false) {
  return item(itemId, label, textItem(itemId, ""), required);
}

TableItem list(const std::string& itemId, const std::string& label, const std::vector<ListEntry>& entries,
               bool required = false) {
  return item(itemId, label, selectItem(itemId, entries, ""), required);
}

TableItem date(const std::string& itemId, const std::string& label, bool required = false,
               int buildMs = dateBuildMs) {
  return item(itemId, label, dateItem(itemId, buildMs), required);
}

std::string searchRegion(const PageRequest& request) {
  auto search = [&request](const std::string& itemId, const std::string& label) {
    return tableRow({item(itemId, label, textItem(itemId, request.item(itemId)))});
  };
  std::string rows = search("P3_ADSCODE2", "AD Code") + search("P3_EXP_SERIAL2", "EXP Serial") +
                     search("P3_EXP_YEAR2", "EXP Year") + "<tr><td></td><td>" +
                     utSubmitButton("B_SEARCH", "SEARCH", "SEARCH", true) + "</td></tr>\n";
  return utRegion("R_DUP_SEARCH", "Duplicate Reporting", table(rows));
}

std::string expRegion(const PageRequest& request) {
  TableItem billNumber = item("P3_EXPORT_BILL_NUMBER", "Bill of Export Number", textItem("P3_EXPORT_BILL_NUMBER", ""),
                              true, "(Number Only)");
  std::string rows =
      tableRow({item("P3_EXP_SERIAL", "Serial", readOnlyItem("P3_EXP_SERIAL", request.item("P3_EXP_SERIAL2"))),
                item("P3_EXP_YEAR", "Year", readOnlyItem("P3_EXP_YEAR", request.item("P3_EXP_YEAR2")))}) +
      tableRow({text("P3_INVOICE_NO", "Invoice No:"), date("P3_INVOICE_DATE", "Invoice Date:")}) +
      tableRow({text("P3_AMOUNT_INV_CUSTOMS", "Invoice Amount Confirmed By Customs"),
                text("P3_CMT_CUSTOMS", "CMT Amount Confirmed by Customs")}) +
      tableRow({text("P3_FRIEGHT", "Frieght Amount"), text("P3_INSURANCE", "Insurance Amount")}) +
      tableRow({text("P3_OTHER_CHARGES", "Other Charges"),
                list("P3_CUSOTM_CODE", "Custom Office:", customsStations, true)}) +
      tableRow({billNumber, date("P3_EXPORT_BILL_DATE", "Bill of Export Date:", true, slowDateBuildMs)}) +
      tableRow({list("P3_UNIT_CODE", "Unit", unitCodes), text("P3_QUANTITY", "Quantity")}) +
      tableRow({list("P3_SHIP_PORT", "Port of Shipment", customsStations), date("P3_SHIP_DATE", "Shipment Date")}) +
      tableRow({list("P3_TYPE_CODE", "Transport Doc Type", transportDocTypes),
                text("P3_BILL_LADING", "Transport Doc No")}) +
      tableRow({date("P3_LADING_DATE", "Transport Document Date"), text("P3_BILL_NO", "Bank's Bill No.")}) +
      tableRow({date("P3_BILL_DATE", "Bank's Bill Date"), date("P3_DUP_DATE", "Acknowledge/Duplicate Date:", true)}) +
      tableRow({item("P3_DUP_FLAG_0", "Duplicate Received", checkboxItem("P3_DUP_FLAG", "Y", "Yes"))});
  std::string buttons = utSubmitButton("B_SAVE", "Apply Changes", "SAVE", true);
  return utRegion("R_DUP_EXP", "EXP Details", table(rows), buttons);
}

}  // namespace

std::string duplicateReportingPage(const PageRequest& request) {
  bool searched = !request.item("P3_ADSCODE2").empty() && !request.item("P3_EXP_SERIAL2").empty() &&
                  !request.item("P3_EXP_YEAR2").empty();
  ApexPage page;
  page.pageId = 3;
  page.title = "Duplicate Reporting";
  page.session = request.session;
  page.content = searchRegion(request) + (searched ? expRegion(request) : "");
  return renderApexPage(page);
}
