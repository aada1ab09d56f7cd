#pragma once
// Which sheet columns feed which items of the portal's Duplicate Reporting page, and the waits of a
// duplicate run: built-in values with the member "dup" of config.json laid over them.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace formiqa {

class DupTool;

struct DupField {
  std::vector<std::string> Cols;  // accepted headings, in order of preference; the first is the label
  std::string Item;               // element id and APEX item name
  std::string Type;               // "num", "text", "date" or "select"

  bool operator==(const DupField&) const = default;
};

struct DupCfg {
  std::vector<DupField> Fields;
  std::string AckItem;
  int64_t PageWait = 0;
  int64_t SaveWait = 0;
  int64_t RowGap = 0;
  int64_t DateWait = 0;
  // "ready": the waits end when the portal has answered; "fixed": the whole pauses.
  std::string WaitMode;

  bool operator==(const DupCfg&) const = default;
};

// A fresh copy of the built-in configuration.
DupCfg defaultDup();

// `defaults` with the member "dup" of an override document (any JSON value) laid over them.
DupCfg mergeDup(const nlohmann::json& document, DupCfg defaults);

// Rebuilds the part's active configuration from config.json in the data folder; keeps it when there
// is none. Call without the part's `mu` held.
void refreshDupCfg(DupTool& dup);

// The part's active configuration, or the built-in one when none has been set. Takes the part's
// `mu` briefly.
std::shared_ptr<const DupCfg> activeDupCfg(DupTool& dup);

}  // namespace formiqa
