#include "ledger.hpp"

void Ledger::recordCreated(nlohmann::json exp) {
  std::lock_guard lock(mutex_);
  created_.push_back(std::move(exp));
}

void Ledger::recordSaved(nlohmann::json report) {
  std::lock_guard lock(mutex_);
  saved_.push_back(std::move(report));
}

nlohmann::json Ledger::snapshot() const {
  std::lock_guard lock(mutex_);
  return {{"created", created_}, {"saved", saved_}};
}
