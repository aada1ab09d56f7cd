/*
 * Builds the configuration that ties sheet columns to form fields, from built-in values and the
 * user's override document. fillerFromConfig loads the document and passes it with defaultFiller()
 * to mergeFiller, which reads it into a copy. A member of the wrong type discards the whole
 * override, while a well-typed value that can't be used is put back alone. toJSON writes the
 * member names mergeFiller reads, so the two must change together. No state is shared: each call
 * returns its own configuration.
 */
#include "tools/issue/filler_cfg.h"

#include "app/files.h"
#include "tools/sheet/override_reader.h"

#include <optional>

namespace formiqa {

using nlohmann::json;

namespace {

// Order matters as well as Col: an override's `field_map` is read over these by position, so an
// entry that leaves out its label or type takes it from the one at the same index here.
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

// `field` arrives holding the default entry of its position, if there is one. A null value keeps
// it whole; anything else but an object fails, and with it the whole merge.
bool readField(const json& value, Field& field) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  MemberReader reader;
  reader.add("col", intoInt(field.Col));
  reader.add("label", intoText(field.Label));
  reader.add("type", intoText(field.Type));
  return reader.read(value);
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
  cfg.Pdf = defaultPdfTemplates();
  cfg.WaitMode = "ready";
  return cfg;
}

FillerCfg mergeFiller(const json& document, FillerCfg defaults) {
  if (!document.is_object()) return defaults;
  auto it = document.find("filler");
  if (it == document.end()) return defaults;
  const json& filler = *it;
  if (filler.is_null()) return defaults;
  if (!filler.is_object()) return defaults;

  // The reader writes into this copy as it goes. `defaults` stays untouched, both to be returned
  // when a later member fails and to supply the repairs below.
  FillerCfg merged = defaults;
  MemberReader reader;
  reader.add("contract_col", intoInt(merged.ContractCol));
  reader.add("contract_label", intoText(merged.ContractLabel));
  reader.add("field_map", intoRecords(merged.Fields, readField));
  reader.add("header_rows", intoInt(merged.HeaderRows));
  reader.add("contract_wait", intoInt(merged.ContractWait));
  reader.add("result_wait", intoInt(merged.ResultWait));
  reader.add("row_gap", intoInt(merged.RowGap));
  reader.add("create_label", intoText(merged.CreateLabel));
  reader.add("pdf_url", intoText(merged.Pdf.url));
  reader.add("pdf_name", intoText(merged.Pdf.name));
  reader.add("wait_mode", intoText(merged.WaitMode));
  // With contract_col 7 and contract_wait "5000", the result keeps column 2: the good member goes
  // with the bad one.
  if (!reader.read(filler)) return defaults;

  if (merged.Fields.empty()) merged.Fields = defaults.Fields;
  if (merged.ContractLabel.empty()) merged.ContractLabel = defaults.ContractLabel;
  if (merged.CreateLabel.empty()) merged.CreateLabel = defaults.CreateLabel;
  if (merged.Pdf.url.empty()) merged.Pdf.url = defaults.Pdf.url;
  if (merged.Pdf.name.empty()) merged.Pdf.name = defaults.Pdf.name;
  // Only these two waits are repaired. A row_gap of 0 or -5 stays as given, and so do contract_col
  // and header_rows.
  if (merged.ContractWait <= 0) merged.ContractWait = defaults.ContractWait;
  if (merged.ResultWait <= 0) merged.ResultWait = defaults.ResultWait;
  // The comparison is exact, so "Ready" is put back to the default too.
  if (merged.WaitMode != "ready" && merged.WaitMode != "fixed") merged.WaitMode = defaults.WaitMode;
  return merged;
}

FillerCfg fillerFromConfig() {
  json document;
  if (!loadJSON(kConfigFile, document)) return defaultFiller();
  return mergeFiller(document, defaultFiller());
}

json toJSON(const FillerCfg& cfg) {
  // Made an array at the start, so that a configuration without fields gives [] and not null.
  json fields = json::array();
  for (const Field& f : cfg.Fields) fields.push_back({{"col", f.Col}, {"label", f.Label}, {"type", f.Type}});
  return {{"contract_col", cfg.ContractCol},   {"contract_label", cfg.ContractLabel},
          {"field_map", fields},               {"header_rows", cfg.HeaderRows},
          {"contract_wait", cfg.ContractWait}, {"result_wait", cfg.ResultWait},
          {"row_gap", cfg.RowGap},             {"create_label", cfg.CreateLabel},
          {"pdf_url", cfg.Pdf.url},             {"pdf_name", cfg.Pdf.name},
          {"wait_mode", cfg.WaitMode}};
}

}  // namespace formiqa
