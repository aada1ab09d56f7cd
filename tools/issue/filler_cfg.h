#pragma once
// How a spreadsheet row maps onto the EXP Issue form, with the built-in defaults and the override
// document (`filler` in config.json of the data folder) merged over them.
#include "tools/sheet/exp_pdf.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace formiqa {

struct Field {
  int64_t Col = 0;
  std::string Label;
  std::string Type;  // "text", "select" or "date"

  bool operator==(const Field&) const = default;
};

struct FillerCfg {
  int64_t ContractCol = 0;
  std::string ContractLabel;
  std::vector<Field> Fields;
  int64_t HeaderRows = 0;
  int64_t ContractWait = 0;
  int64_t ResultWait = 0;
  int64_t RowGap = 0;
  std::string CreateLabel;
  PdfTemplates Pdf;
  // "ready": the waits end when the portal has answered; "fixed": the whole pauses.
  std::string WaitMode;

  bool operator==(const FillerCfg&) const = default;
};

// A fresh copy of the built-in configuration.
FillerCfg defaultFiller();

// The configuration in force for an override document (any JSON value): its member `filler` read
// over `defaults`. A mistyped document yields the defaults whole; empty texts, an empty field map and
// waits below 1 are put back to their defaults. Never fails.
FillerCfg mergeFiller(const nlohmann::json& document, FillerCfg defaults);

// The configuration for the current override document, config.json in the data folder (defaults
// when there is none).
FillerCfg fillerFromConfig();

// The JSON form with the member names of the override document, as the fill step receives it.
nlohmann::json toJSON(const FillerCfg& cfg);

}  // namespace formiqa
