#include "ledger.hpp"

void Ledger::recordSaved(nlohmann::json report) {
  std::lock_guard lock(mutex_);
  saved_.push_back(std::move(report));
}

void Ledger::recordPdfRequest(nlohmann::json request) {
  std::lock_guard lock(mutex_);
  pdfRequests_.push_back(std::move(request));
}

nlohmann::json Ledger::snapshot() const {
  std::lock_guard lock(mutex_);
  return {{"saved", saved_}, {"pdfRequests", pdfRequests_}};
}
