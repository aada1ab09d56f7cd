/*
 * Defines the items of page 3 in one table and derives the checks from it. duplicateItems builds
 * the table once; the lookup, the list of amount items and validateDuplicate all walk it, so a new
 * row takes part in each of them. Errors come out in table order, with the flag item last.
 */
#include "duplicate_items.hpp"

#include "code_lists.hpp"
#include "item_checks.hpp"

namespace {

DupItem item(std::string id, std::string label, DupKind kind, bool required = false) {
  DupItem made;
  made.id = std::move(id);
  made.label = std::move(label);
  made.kind = kind;
  made.required = required;
  return made;
}

DupItem list(std::string id, std::string label, const std::vector<ListEntry>& entries, bool required = false) {
  DupItem made = item(std::move(id), std::move(label), DupKind::Select, required);
  // Only the address is kept, so the list must outlive the item; the shared code lists last as
  // long as the program.
  made.entries = &entries;
  return made;
}

// "Custom Office:" is "Custom Office" in messages.
std::string plainLabel(const DupItem& item) {
  // Trailing spaces and colons go together. A label of nothing else finds no last character and
  // becomes empty.
  std::size_t end = item.label.find_last_not_of(" :");
  return item.label.substr(0, end == std::string::npos ? 0 : end + 1);
}

std::string valueOf(const std::map<std::string, std::string>& values, const std::string& id) {
  auto found = values.find(id);
  // A missing item and one holding only blanks look the same to the checks.
  return found == values.end() ? "" : trimmed(found->second);
}

}  // namespace

const std::vector<DupItem>& duplicateItems() {
  // Built on the first call and then kept, so the returned reference stays valid for later
  // callers.
  static const std::vector<DupItem> items = [] {
    DupItem billNumber = item("P3_EXPORT_BILL_NUMBER", "Bill of Export Number", DupKind::Text, true);
    billNumber.note = "(Number Only)";
    DupItem billDate = item("P3_EXPORT_BILL_DATE", "Bill of Export Date:", DupKind::Date, true);
    billDate.slowDate = true;
    return std::vector<DupItem>{
        item("P3_INVOICE_NO", "Invoice No:", DupKind::Text),
        item("P3_INVOICE_DATE", "Invoice Date:", DupKind::Date),
        item("P3_AMOUNT_INV_CUSTOMS", "Invoice Amount Confirmed By Customs", DupKind::Number),
        item("P3_CMT_CUSTOMS", "CMT Amount Confirmed by Customs", DupKind::Number),
        item("P3_FRIEGHT", "Frieght Amount", DupKind::Number),
        item("P3_INSURANCE", "Insurance Amount", DupKind::Number),
        item("P3_OTHER_CHARGES", "Other Charges", DupKind::Number),
        list("P3_CUSOTM_CODE", "Custom Office:", customsStations, true),
        billNumber,
        billDate,
        list("P3_UNIT_CODE", "Unit", unitCodes),
        item("P3_QUANTITY", "Quantity", DupKind::Number),
        list("P3_SHIP_PORT", "Port of Shipment", customsStations),
        item("P3_SHIP_DATE", "Shipment Date", DupKind::Date),
        list("P3_TYPE_CODE", "Transport Doc Type", transportDocTypes),
        item("P3_BILL_LADING", "Transport Doc No", DupKind::Text),
        item("P3_LADING_DATE", "Transport Document Date", DupKind::Date),
        item("P3_BILL_NO", "Bank's Bill No.", DupKind::Text),
        item("P3_BILL_DATE", "Bank's Bill Date", DupKind::Date),
        item("P3_DUP_DATE", "Acknowledge/Duplicate Date:", DupKind::Date, true),
    };
  }();
  return items;
}

bool isDuplicateItem(const std::string& id) {
  for (const DupItem& item : duplicateItems()) {
    if (item.id == id) return true;
  }
  return false;
}

std::vector<std::string> dupAmountItems() {
  std::vector<std::string> ids;
  for (const DupItem& item : duplicateItems()) {
    if (item.kind == DupKind::Number) ids.push_back(item.id);
  }
  return ids;
}

std::vector<std::string> validateDuplicate(const std::map<std::string, std::string>& values,
                                           const std::set<std::string>& disabled) {
  std::vector<std::string> errors;
  for (const DupItem& item : duplicateItems()) {
    // Browsers do not post disabled controls, so a required item that is disabled would otherwise
    // be reported as empty.
    if (disabled.contains(item.id)) continue;
    std::string value = valueOf(values, item.id);
    std::string label = plainLabel(item);
    // Emptiness is settled first: an optional item left blank skips the format checks, and an item
    // yields at most one message. A blank "Custom Office:" gives "Custom Office must have some
    // value."
    if (value.empty()) {
      if (item.required) errors.push_back(label + " must have some value.");
    } else if (item.kind == DupKind::Number && !isNumber(value)) {
      errors.push_back(label + " must be numeric.");
    } else if (item.kind == DupKind::Date && !isDate(value)) {
      errors.push_back(label + " must be a valid date (DD/MM/YYYY).");
    }
  }
  // The flag is checked apart from the table, and the disabled set does not excuse it. Only "Y"
  // passes, after trimming; "N" gives the same message as a blank.
  if (valueOf(values, dupFlagItem) != "Y") errors.push_back(std::string(dupFlagLabel) + " must have some value.");
  return errors;
}
