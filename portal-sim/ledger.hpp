// What the clerk's work left in the portal: EXPs created on page 419 and
// duplicate reports saved on page 3. Tests read it back through /admin/state.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>

class Ledger {
 public:
  void recordCreated(nlohmann::json exp);
  void recordSaved(nlohmann::json report);
  // {"created": [...], "saved": [...]}
  nlohmann::json snapshot() const;

 private:
  mutable std::mutex mutex_;
  nlohmann::json created_ = nlohmann::json::array();
  nlohmann::json saved_ = nlohmann::json::array();
};
