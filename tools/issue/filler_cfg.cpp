#include "tools/issue/filler_cfg.h"

#include "app/app.h"
#include "app/files.h"

#include <cctype>
#include <functional>
#include <limits>
#include <optional>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kConfigFile = "config.json";

const Field kDefaultFields[] = {
    {3, "EXP Importer Desc", "text"},       {4, "Commodity Code", "text"},
    {5, "Incoterm Used", "select"},         {6, "Country Code", "select"},
    {7, "Unit", "select"},                  {8, "Quantity", "text"},
    {9, "Invoice No", "text"},              {10, "Invoice Date", "date"},
    {11, "Invoice Amount", "text"},         {12, "CMT Amount", "text"},
    {13, "Frieght", "text"},                {14, "Insurance", "text"},
    {15, "Other Charges", "text"},          {16, "Name of Carrier/Vessel", "text"},
    {17, "Destination Port", "text"},       {18, "Transport Doc Type", "select"},
    {19, "Transport Doc No", "text"},       {20, "Transport Doc Date", "date"},
    {21, "Port of Shipment", "select"},     {22, "Sector", "select"},
    {23, "Signatory", "select"},            {24, "Remarks", "text"},
};

// Member names match exactly or, failing that, without regard to letter case (including the two
// non-ASCII letters that fold onto ASCII ones: the long s and the Kelvin sign).
std::string foldName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.substr(i, 2) == "\xC5\xBF") {  // U+017F
      out += 's';
      ++i;
    } else if (name.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
      out += 'k';
      i += 2;
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
  }
  return out;
}

// Reads the members of `object` into named targets; false at the first value of the wrong type.
class Reader {
 public:
  using Apply = std::function<bool(const json&)>;
  void add(std::string name, Apply apply) { members_.push_back({std::move(name), std::move(apply)}); }

  bool read(const json& object) const {
    for (const auto& [key, value] : object.items()) {
      const Member* match = nullptr;
      for (const Member& m : members_)
        if (m.name == key) match = &m;
      if (!match) {
        std::string folded = foldName(key);
        for (const Member& m : members_)
          if (!match && foldName(m.name) == folded) match = &m;
      }
      if (match && !match->apply(value)) return false;
    }
    return true;
  }

 private:
  struct Member {
    std::string name;
    Apply apply;
  };
  std::vector<Member> members_;
};

// A null leaves the target as it was; a number must be a whole number within 64 bits.
Reader::Apply intoInt(int64_t& target) {
  return [&target](const json& value) {
    if (value.is_null()) return true;
    if (value.is_number_integer() && !value.is_number_unsigned()) {
      target = value.get<int64_t>();
      return true;
    }
    if (value.is_number_unsigned()) {
      uint64_t u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      target = static_cast<int64_t>(u);
      return true;
    }
    return false;
  };
}

Reader::Apply intoText(std::string& target) {
  return [&target](const json& value) {
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    target = value.get<std::string>();
    return true;
  };
}

bool readField(const json& value, Field& field) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  Reader reader;
  reader.add("col", intoInt(field.Col));
  reader.add("label", intoText(field.Label));
  reader.add("type", intoText(field.Type));
  return reader.read(value);
}

// A list replaces the fields; each entry is read over the entry at the same position.
Reader::Apply intoFields(std::vector<Field>& target) {
  return [&target](const json& value) {
    if (value.is_null()) {
      target.clear();
      return true;
    }
    if (!value.is_array()) return false;
    std::vector<Field> fields(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
      if (i < target.size()) fields[i] = target[i];
      if (!readField(value[i], fields[i])) return false;
    }
    target = std::move(fields);
    return true;
  };
}

}  // namespace

FillerCfg defaultFiller() {
  FillerCfg cfg;
  cfg.ContractCol = 2;
  cfg.ContractLabel = "Master LC/Contract No";
  cfg.Fields.assign(std::begin(kDefaultFields), std::end(kDefaultFields));
  cfg.HeaderRows = 1;
  cfg.ContractWait = 3500;
  cfg.ResultWait = 40000;
  cfg.RowGap = 1500;
  cfg.CreateLabel = "Create";
  cfg.PdfURL = "f?p=112:482:{SES}:::482:P482_EXP_NO,P482_LAST_PAGE:{EXP18},92";
  cfg.PdfName = "EXP_{SERIAL6}_{YEAR}_{INV}.pdf";
  return cfg;
}

FillerCfg mergeFiller(const json& document, FillerCfg defaults) {
  if (!document.is_object()) return defaults;
  auto it = document.find("filler");
  if (it == document.end()) return defaults;
  const json& filler = *it;
  if (filler.is_null()) return defaults;
  if (!filler.is_object()) return defaults;

  FillerCfg merged = defaults;
  Reader reader;
  reader.add("contract_col", intoInt(merged.ContractCol));
  reader.add("contract_label", intoText(merged.ContractLabel));
  reader.add("field_map", intoFields(merged.Fields));
  reader.add("header_rows", intoInt(merged.HeaderRows));
  reader.add("contract_wait", intoInt(merged.ContractWait));
  reader.add("result_wait", intoInt(merged.ResultWait));
  reader.add("row_gap", intoInt(merged.RowGap));
  reader.add("create_label", intoText(merged.CreateLabel));
  reader.add("pdf_url", intoText(merged.PdfURL));
  reader.add("pdf_name", intoText(merged.PdfName));
  if (!reader.read(filler)) return defaults;

  if (merged.Fields.empty()) merged.Fields = defaults.Fields;
  if (merged.ContractLabel.empty()) merged.ContractLabel = defaults.ContractLabel;
  if (merged.CreateLabel.empty()) merged.CreateLabel = defaults.CreateLabel;
  if (merged.PdfURL.empty()) merged.PdfURL = defaults.PdfURL;
  if (merged.PdfName.empty()) merged.PdfName = defaults.PdfName;
  if (merged.ContractWait <= 0) merged.ContractWait = defaults.ContractWait;
  if (merged.ResultWait <= 0) merged.ResultWait = defaults.ResultWait;
  return merged;
}

FillerCfg fillerFromConfig() {
  json document;
  if (!loadJSON(kConfigFile, document)) return defaultFiller();
  return mergeFiller(document, defaultFiller());
}

void applyFillerConfig(App& app) {
  FillerCfg cfg = fillerFromConfig();
  std::lock_guard lock(app.mu);
  app.cfg = std::move(cfg);
}

json toJSON(const FillerCfg& cfg) {
  json fields = json::array();
  for (const Field& f : cfg.Fields) fields.push_back({{"col", f.Col}, {"label", f.Label}, {"type", f.Type}});
  return {{"contract_col", cfg.ContractCol},   {"contract_label", cfg.ContractLabel},
          {"field_map", fields},               {"header_rows", cfg.HeaderRows},
          {"contract_wait", cfg.ContractWait}, {"result_wait", cfg.ResultWait},
          {"row_gap", cfg.RowGap},             {"create_label", cfg.CreateLabel},
          {"pdf_url", cfg.PdfURL},             {"pdf_name", cfg.PdfName}};
}

}  // namespace formiqa
