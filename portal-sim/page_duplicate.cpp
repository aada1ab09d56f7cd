// Page 3: Duplicate Reporting, built in the older table layout (label cell,
// control cell, two items to a row). The search form is always there; the
// EXP's items show once the search items name one of the exporter's EXPs.
// Items an EXP was seeded with as disabled show disabled (and are not submitted).
// The date items are JET pickers; Bill of Export Date builds after --slow-date-ms.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "amount_format.hpp"
#include "apex_items.hpp"
#include "apex_page.hpp"
#include "duplicate.hpp"
#include "duplicate_items.hpp"
#include "duplicate_script.hpp"
#include "html_text.hpp"
#include "pages.hpp"
#include "portal.hpp"
#include "ut_markup.hpp"

namespace {

constexpr int dateBuildMs = 400;

// A label cell and its control cell.
struct TableItem {
  std::string itemId;  // the element the label is for
  std::string label;
  std::string control;
  bool required = false;  // a leading asterisk
  std::string note;       // a remark printed after the label, in the same cell
};

TableItem labelled(const std::string& itemId, const std::string& label, const std::string& control,
                    bool required = false) {
  return {itemId, label, control, required, ""};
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

std::string valueOf(const std::map<std::string, std::string>& values, const std::string& id) {
  auto found = values.find(id);
  return found == values.end() ? "" : found->second;
}

using Values = std::map<std::string, std::string>;

// What the EXP's items hold: what a refused submit posted, else the last report saved
// for the EXP, else what the portal knows of it from its issue.
Values shownValues(const PageRequest& request, const IssuedExp& exp) {
  if (request.items.contains("P3_EXP_SERIAL")) return request.items;
  if (std::optional<nlohmann::json> saved = request.portal->ledger.lastSaved(exp.number.digits18())) {
    return saved->at("items").get<Values>();
  }
  return {{"P3_INVOICE_NO", exp.invoice}};
}

TableItem control(const DupItem& item, const std::string& value, bool disabled, int slowDateMs) {
  std::string markup;
  switch (item.kind) {
    case DupKind::Select: markup = selectItem(item.id, *item.entries, value, disabled); break;
    case DupKind::Date: markup = dateItem(item.id, item.slowDate ? slowDateMs : dateBuildMs, value, disabled); break;
    case DupKind::Text:
    case DupKind::Number: markup = textItem(item.id, value, disabled); break;
  }
  return {item.id, item.label, markup, item.required, item.note};
}

std::string searchRegion(const PageRequest& request) {
  auto search = [&request](const std::string& itemId, const std::string& label) {
    return tableRow({labelled(itemId, label, textItem(itemId, request.item(itemId)))});
  };
  std::string rows = search("P3_ADSCODE2", "AD Code") + search("P3_EXP_SERIAL2", "EXP Serial") +
                     search("P3_EXP_YEAR2", "EXP Year") + "<tr><td></td><td>" +
                     utSubmitButton("B_SEARCH", "SEARCH", "SEARCH", true) + "</td></tr>\n";
  return utRegion("R_DUP_SEARCH", "Duplicate Reporting", table(rows));
}

std::string expRegion(const PageRequest& request, const IssuedExp& exp) {
  Values values = shownValues(request, exp);
  std::set<std::string> disabled(exp.disabledItems.begin(), exp.disabledItems.end());
  char serial[16];
  std::snprintf(serial, sizeof serial, "%06ld", exp.number.serial);
  std::string adCode = exp.number.display().substr(0, 7);
  std::string rows =
      tableRow({labelled("P3_ADSCODE", "AD Code", readOnlyItem("P3_ADSCODE", adCode)),
                labelled("P3_EXP_SERIAL", "Serial", readOnlyItem("P3_EXP_SERIAL", serial)),
                labelled("P3_EXP_YEAR", "Year", readOnlyItem("P3_EXP_YEAR", std::to_string(exp.number.year)))});
  const std::vector<DupItem>& items = duplicateItems();
  for (std::size_t i = 0; i < items.size(); i += 2) {
    std::vector<TableItem> row;
    for (std::size_t j = i; j < std::min(i + 2, items.size()); ++j) {
      TableItem cell = control(items[j], valueOf(values, items[j].id), disabled.contains(items[j].id),
                               request.portal->slowDateMs);
      cell.label = request.portal->printedLabel(cell.label);
      row.push_back(cell);
    }
    rows += tableRow(row);
  }
  bool acknowledged = valueOf(values, dupFlagItem) == "Y";
  rows += tableRow({labelled(std::string(dupFlagItem) + "_0", dupFlagLabel,
                             checkboxItem(dupFlagItem, "Y", "Yes", acknowledged), true)});
  std::string buttons = utSubmitButton("B_SAVE", "Apply Changes", "SAVE", true);
  return utRegion("R_DUP_EXP", "EXP " + exp.number.display(), table(rows), buttons);
}

// The script of the answer modes that refuse Apply Changes in the browser.
std::string refusalScript(const PageRequest& request, const IssuedExp& exp) {
  DupAnswer answer = request.portal->switches.dupAnswer();
  std::string reload = duplicatePageAddress(request.session, exp.number);
  if (answer.mode == DupMode::ErrorInPlace) return duplicateRefusalScript(utErrorList({answer.message}), "", reload);
  if (answer.mode == DupMode::Alert) return duplicateRefusalScript("", answer.message, reload);
  return "";
}

}  // namespace

std::string duplicateReportingPage(const PageRequest& request) {
  std::string ad = request.item("P3_ADSCODE2"), serial = request.item("P3_EXP_SERIAL2"),
              year = request.item("P3_EXP_YEAR2");
  bool searched = !ad.empty() && !serial.empty() && !year.empty();
  std::optional<IssuedExp> exp;
  std::vector<std::string> errors = request.errors;
  if (searched && request.portal != nullptr) {
    exp = ownExp(*request.portal, request.session, ad, serial, year);
    if (!exp && errors.empty()) errors.push_back(noExpMessage(ad, serial, year));
  }

  ApexPage page;
  page.pageId = 3;
  page.title = "Duplicate Reporting";
  page.session = request.session;
  page.successMessage = request.successMessage;
  page.errors = errors;
  std::string notice =
      request.notice.empty() ? "" : "<div class=\"t-Body-notice\">" + escapeHtml(request.notice) + "</div>\n";
  page.content = notice + searchRegion(request) + (exp ? expRegion(request, *exp) : "");
  if (exp) page.script = refusalScript(request, *exp);
  if (exp && request.portal->formatAmounts) page.script += amountFormatScript(dupAmountItems());
  if (!request.alert.empty()) page.script += "alert(" + scriptString(request.alert) + ");";
  return renderApexPage(page);
}
