// mergeFiller and mergeDup over any override document (the input as config.json text): never a
// fault, and what comes out keeps the invariants the runs rely on.
#include "tools/duplicate/dup_cfg.h"
#include "tools/issue/filler_cfg.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

void checkFiller(const nlohmann::json& document) {
  formiqa::FillerCfg cfg = formiqa::mergeFiller(document, formiqa::defaultFiller());
  if (cfg.Fields.empty() || cfg.ContractLabel.empty() || cfg.CreateLabel.empty()) std::abort();
  if (cfg.Pdf.url.empty() || cfg.Pdf.name.empty()) std::abort();
  if (cfg.ContractWait < 1 || cfg.ResultWait < 1) std::abort();
  bool overrides = document.is_object() && document.contains("filler");
  if (!overrides && !(cfg == formiqa::defaultFiller())) std::abort();
  (void)formiqa::toJSON(cfg).dump();
}

void checkDup(const nlohmann::json& document) {
  formiqa::DupCfg cfg = formiqa::mergeDup(document, formiqa::defaultDup());
  if (cfg.Fields.empty() || cfg.AckItem.empty() || cfg.PageWait < 1 || cfg.SaveWait < 1) std::abort();
  bool overrides = document.is_object() && document.contains("dup");
  if (!overrides && !(cfg == formiqa::defaultDup())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
  if (document.is_discarded()) return 0;
  checkFiller(document);
  checkDup(document);
  return 0;
}
