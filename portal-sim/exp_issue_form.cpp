/*
 * Describes the form of page 419 as one table, built by small helper functions that set the fields
 * each sort of item needs. Validation and the list of amount items walk this table instead of
 * naming items, so its order is also the order of the messages. A new row is checked for presence,
 * number or date purely through its flags and kind.
 */
#include "exp_issue_form.hpp"

#include <stdexcept>

#include "code_lists.hpp"
#include "item_checks.hpp"

namespace {

constexpr int dateBuildMs = 400;

IssueItem item(std::string id, std::string label, ItemKind kind, bool required) {
  IssueItem made;
  made.id = std::move(id);
  made.label = std::move(label);
  made.kind = kind;
  made.required = required;
  return made;
}

// The two trailing flags are required, then numeric; swapping them compiles without complaint,
// which is why numeric items go through number().
IssueItem text(std::string id, std::string label, std::string help, bool required = false, bool numeric = false) {
  IssueItem made = item(std::move(id), std::move(label), ItemKind::Text, required);
  made.numeric = numeric;
  made.help = std::move(help);
  return made;
}

IssueItem number(std::string id, std::string label, std::string help, bool required = false) {
  // A number item keeps the kind Text, so code looking for amounts must test the numeric flag, not
  // the kind.
  return text(std::move(id), std::move(label), std::move(help), required, true);
}

IssueItem list(std::string id, std::string label, const std::vector<ListEntry>& entries) {
  IssueItem made = item(std::move(id), std::move(label), ItemKind::Select, true);
  // Only the address is kept, so the entries must outlive the static item table; a temporary
  // vector would leave a dangling pointer.
  made.entries = &entries;
  return made;
}

IssueItem date(std::string id, std::string label, int buildMs) {
  IssueItem made = item(std::move(id), std::move(label), ItemKind::Date, true);
  made.help = "DD/MM/YYYY";
  made.buildMs = buildMs;
  return made;
}

IssueItem slowDate(std::string id, std::string label) {
  IssueItem made = date(std::move(id), std::move(label), 0);
  // buildMs stays 0 here: the flag says that the delay is the portal's setting, not a fixed one.
  made.slowDate = true;
  return made;
}

IssueItem area(std::string id, std::string label, bool required) {
  return item(std::move(id), std::move(label), ItemKind::Textarea, required);
}

IssueItem display(std::string id, std::string label) {
  return item(std::move(id), std::move(label), ItemKind::Display, false);
}

std::string valueOf(const std::map<std::string, std::string>& values, const std::string& id) {
  auto found = values.find(id);
  // Trimming here makes a value of spaces count as missing in validateIssue.
  return found == values.end() ? "" : trimmed(found->second);
}

}  // namespace

const std::vector<IssueItem>& issueItems() {
  // Built once, on the first call, and kept until the program ends, so references to the items
  // stay valid.
  static const std::vector<IssueItem> items = {
      text("P419_TOS_NO", "Master LC/Contract No", "Press Enter to load the contract", true),
      display("P419_EXPORTER", "Exporter"),
      display("P419_CURRENCY", "Currency"),
      display("P419_CONTRACT_VALUE", "Contract Value"),
      area("P419_IMPORTER_DESC", "EXP Importer Desc", true),
      text("P419_COMMODITY_CODE", "Commodity Code", "HS code, 8 digits", true),
      list("P419_INCOTERM", "Incoterm Used", incoterms),
      list("P419_COUNTRY_CODE", "Country Code", countryCodes),
      list("P419_UNIT_CODE", "Unit", unitCodes),
      number("P419_QUANTITY", "Quantity", "Numbers only", true),
      text("P419_INVOICE_NO", "Invoice No", "As printed on the invoice", true),
      date("P419_INVOICE_DATE", "Invoice Date", dateBuildMs),
      number("P419_INVOICE_AMOUNT", "Invoice Amount", "In the invoice currency", true),
      number("P419_CMT_AMOUNT", "CMT Amount", "Cutting, making and trimming"),
      number("P419_FRIEGHT", "Frieght:", "0 when none"),
      number("P419_INSURANCE", "Insurance:", "0 when none"),
      number("P419_OTHER_CHARGES", "Other Charges", "0 when none"),
      text("P419_CARRIER", "Name of Carrier/Vessel :", "Vessel or airline"),
      text("P419_DEST_PORT", "Destination Port", "Port of discharge"),
      list("P419_TYPE_CODE", "Transport Doc Type", transportDocTypes),
      text("P419_BILL_LADING", "Transport Doc No", "B/L, AWB or receipt number", true),
      slowDate("P419_LADING_DATE", "Transport Doc Date"),
      list("P419_SHIP_PORT", "Port of Shipment", customsStations),
      list("P419_SECTOR", "Sector", sectors),
      list("P419_SIGNATORY", "Signatory", signatories),
      area("P419_REMARKS", "Remarks", false),
  };
  return items;
}

const IssueItem& issueItem(const std::string& id) {
  for (const IssueItem& item : issueItems()) {
    if (item.id == id) return item;
  }
  // A reference can't stand for "not found", so an unknown id throws.
  throw std::out_of_range("no page 419 item " + id);
}

std::vector<std::string> issueAmountItems() {
  std::vector<std::string> ids;
  for (const IssueItem& item : issueItems()) {
    if (item.numeric) ids.push_back(item.id);
  }
  return ids;
}

std::string plainLabel(const IssueItem& item) {
  // Trailing spaces and colons go in any mix: "Name of Carrier/Vessel :" becomes "Name of
  // Carrier/Vessel". A label of nothing else becomes empty. The result is also the key under which
  // a created EXP stores the field and the PDF looks it up, so rewording a label means changing
  // the PDF's lookup too.
  std::size_t end = item.label.find_last_not_of(" :");
  return item.label.substr(0, end == std::string::npos ? 0 : end + 1);
}

std::vector<std::string> validateIssue(const std::map<std::string, std::string>& values) {
  std::vector<std::string> errors;
  for (const IssueItem& item : issueItems()) {
    std::string value = valueOf(values, item.id);
    std::string label = plainLabel(item);
    // The tests form one chain, so an item gives at most one message. A blank Invoice Amount is
    // reported as missing but not as non-numeric, and a blank CMT Amount, being optional, gives no
    // message.
    if (value.empty()) {
      if (item.required) errors.push_back(label + " must have some value.");
    } else if (item.numeric && !isNumber(value)) {
      errors.push_back(label + " must be numeric.");
    } else if (item.kind == ItemKind::Date && !isDate(value)) {
      errors.push_back(label + " must be a valid date (DD/MM/YYYY).");
    }
  }
  return errors;
}
