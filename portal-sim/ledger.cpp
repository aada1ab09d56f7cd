/*
 * Appends reports and print requests to two JSON arrays under one mutex, and hands out copies of
 * them.
 */
#include "ledger.hpp"

void Ledger::recordSaved(nlohmann::json report) {
  std::lock_guard lock(mutex_);
  saved_.push_back(std::move(report));
}

void Ledger::recordPdfRequest(nlohmann::json request) {
  std::lock_guard lock(mutex_);
  pdfRequests_.push_back(std::move(request));
}

std::optional<nlohmann::json> Ledger::lastSaved(const std::string& exp18) const {
  std::lock_guard lock(mutex_);
  for (auto report = saved_.rbegin(); report != saved_.rend(); ++report) {
    // A report without exp18 counts as having an empty one; walking from the back makes the newest
    // match win.
    if (report->value("exp18", "") == exp18) return *report;
  }
  return std::nullopt;
}

nlohmann::json Ledger::snapshot() const {
  std::lock_guard lock(mutex_);
  return {{"saved", saved_}, {"pdfRequests", pdfRequests_}};
}
