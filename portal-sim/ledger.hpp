// What the clerk's work left in the portal besides the EXPs themselves (exp_register):
// duplicate reports saved on page 3 and every request for an EXP's print (page 482).
// Tests read it back through /admin/state.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class Ledger {
 public:
  void recordSaved(nlohmann::json report);
  void recordPdfRequest(nlohmann::json request);
  // The newest saved report whose "exp18" is the given EXP number.
  std::optional<nlohmann::json> lastSaved(const std::string& exp18) const;
  // {"saved": [...], "pdfRequests": [...]}
  nlohmann::json snapshot() const;

 private:
  mutable std::mutex mutex_;
  nlohmann::json saved_ = nlohmann::json::array();
  nlohmann::json pdfRequests_ = nlohmann::json::array();
};
