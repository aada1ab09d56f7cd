/*
 * Supplies the settings of a duplicate run: built-in values, with the member "dup" of config.json
 * laid over them. Merging works on a copy, so a value of the wrong type drops the whole member,
 * while values that can be read but not used are repaired one by one. A refresh starts from the
 * built-in values, not from the active record, and swaps the result in under dup.mu. Readers share
 * a const record, so one taken before a swap stays valid and unchanged.
 */
#include "tools/duplicate/dup_cfg.h"

#include "app/files.h"
#include "tools/duplicate/dup_tool.h"
#include "tools/sheet/override_reader.h"

#include <cmath>
#include <mutex>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kAckItem = "P3_DUP_FLAG";
constexpr int64_t kPageWait = 40000;
constexpr int64_t kSaveWait = 45000;

// The order matters to overrides: entry n of "fields" is laid over entry n here, so a field
// inserted in the middle shifts what existing config files change.
const DupField kDefaultFields[] = {
    {{"Invoice Amount Confirmed By Customs"}, "P3_AMOUNT_INV_CUSTOMS", "num"},
    {{"CMT Amount Confirmed by Customs"}, "P3_CMT_CUSTOMS", "num"},
    {{"Frieght Amount", "Freight Amount", "Frieght", "Freight"}, "P3_FRIEGHT", "num"},
    {{"Insurance Amount", "Insurance"}, "P3_INSURANCE", "num"},
    {{"Other Charges"}, "P3_OTHER_CHARGES", "num"},
    {{"Custom Office", "Customs Office"}, "P3_CUSOTM_CODE", "select"},
    {{"Bill of Export Number (Number Only)", "Bill of Export Number", "Bill of Export No"},
     "P3_EXPORT_BILL_NUMBER", "text"},
    {{"Bill of Export Date"}, "P3_EXPORT_BILL_DATE", "date"},
    {{"Unit"}, "P3_UNIT_CODE", "select"},
    {{"Quantity"}, "P3_QUANTITY", "num"},
    {{"Port of Shipment"}, "P3_SHIP_PORT", "select"},
    {{"Shipment Date"}, "P3_SHIP_DATE", "date"},
    {{"Acknowledge/Duplicate Date", "Duplicate Date", "Acknowledge Date"}, "P3_DUP_DATE", "date"},
    {{"Transport Doc Type"}, "P3_TYPE_CODE", "select"},
    {{"Transport Doc No"}, "P3_BILL_LADING", "text"},
    {{"Transport Document Date", "Transport Doc Date"}, "P3_LADING_DATE", "date"},
    {{"Bank's Bill Date", "Bank Bill Date"}, "P3_BILL_DATE", "date"},
    {{"Bank's Bill No.", "Bank's Bill No", "Bank Bill No"}, "P3_BILL_NO", "text"},
    {{"Invoice No"}, "P3_INVOICE_NO", "text"},
    {{"Invoice Date"}, "P3_INVOICE_DATE", "date"},
};

// A whole number within 64 bits; 2.0 and 1e3 count as whole, 2.5 does not.
MemberReader::Apply intoWhole(int64_t& target) {
  // Whatever JSON did not parse as a floating-point number is left to intoInt; only values such as
  // 5000.0 or 1e3 are handled below.
  auto integer = intoInt(target);
  return [&target, integer](const json& value) {
    if (!value.is_number_float()) return integer(value);
    double v = value.get<double>();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (std::trunc(v) != v || v < -9223372036854775808.0 || v >= 9223372036854775808.0) return false;
    target = static_cast<int64_t>(v);
    return true;
  };
}

MemberReader::Apply intoTexts(std::vector<std::string>& target) {
  return [&target](const json& value) {
    if (value.is_null()) return true;
    if (!value.is_array()) return false;
    // The texts are gathered apart and moved in once all are read: a refused list leaves the
    // target as it was, and an accepted one replaces it whole instead of adding to it.
    std::vector<std::string> texts(value.size());
    for (size_t i = 0; i < value.size(); ++i)
      if (!intoText(texts[i])(value[i])) return false;
    target = std::move(texts);
    return true;
  };
}

// Reads over what the field already holds: {"item":"P3_X"} changes the item and keeps the headings
// and type of that position, and null keeps all three.
bool readField(const json& value, DupField& field) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  MemberReader reader;
  reader.add("cols", intoTexts(field.Cols));
  reader.add("item", intoText(field.Item));
  reader.add("type", intoText(field.Type));
  return reader.read(value);
}

}  // namespace

DupCfg defaultDup() {
  DupCfg cfg;
  cfg.Fields.assign(std::begin(kDefaultFields), std::end(kDefaultFields));
  cfg.AckItem = kAckItem;
  cfg.PageWait = kPageWait;
  cfg.SaveWait = kSaveWait;
  cfg.RowGap = 1200;
  cfg.DateWait = 10000;
  cfg.WaitMode = "ready";
  return cfg;
}

DupCfg mergeDup(const json& document, DupCfg defaults) {
  if (!document.is_object()) return defaults;
  auto it = document.find("dup");
  if (it == document.end() || !it->is_object()) return defaults;

  // `defaults` stays untouched as the answer for a failed read, since some members of `merged` may
  // have been set before the bad one was met.
  DupCfg merged = defaults;
  MemberReader reader;
  reader.add("fields", intoRecords(merged.Fields, readField));
  reader.add("ack_item", intoText(merged.AckItem));
  reader.add("page_wait", intoWhole(merged.PageWait));
  reader.add("save_wait", intoWhole(merged.SaveWait));
  reader.add("row_gap", intoWhole(merged.RowGap));
  reader.add("date_wait", intoWhole(merged.DateWait));
  reader.add("wait_mode", intoText(merged.WaitMode));
  if (!reader.read(*it)) return defaults;

  // The row gap and the date wait stay as given: the run reads values below 1 itself.
  if (merged.Fields.empty()) merged.Fields = defaults.Fields;
  if (merged.AckItem.empty()) merged.AckItem = kAckItem;
  // A wait below 1 goes back to the built-in one: page_wait 0 becomes 40000, and save_wait -1
  // becomes 45000.
  if (merged.PageWait < 1) merged.PageWait = kPageWait;
  if (merged.SaveWait < 1) merged.SaveWait = kSaveWait;
  if (merged.WaitMode != "ready" && merged.WaitMode != "fixed") merged.WaitMode = defaults.WaitMode;
  return merged;
}

void refreshDupCfg(DupTool& dup) {
  json document;
  if (!loadJSON(kConfigFile, document)) return;
  // Merged before the lock is taken, so others who need dup.mu do not wait for the file to be
  // read.
  auto cfg = std::make_shared<const DupCfg>(mergeDup(document, defaultDup()));
  std::lock_guard lock(dup.mu);
  dup.cfg = std::move(cfg);
}

std::shared_ptr<const DupCfg> activeDupCfg(DupTool& dup) {
  {
    std::lock_guard lock(dup.mu);
    if (dup.cfg) return dup.cfg;
  }
  // Made at the first need and shared from then on; C++ initialises it once even if several
  // threads arrive together. It is not stored in dup.cfg, so an empty pointer there still means
  // that no configuration was set.
  static const auto builtIn = std::make_shared<const DupCfg>(defaultDup());
  return builtIn;
}

}  // namespace formiqa
