#include "tools/duplicate/dup_key.h"

#include "tools/issue/exp_number.h"
#include "tools/issue/issue_text.h"

namespace formiqa {

namespace {

const std::string& cellAt(const std::vector<std::string>& row, int64_t i) {
  static const std::string empty;
  return i >= 0 && i < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(i)] : empty;
}

}  // namespace

DupKeyColumns::DupKeyColumns(const IssueJob& job)
    : ad_(job.col({"ADSCODE", "AD Code", "AD Branch Code"})),
      serial_(job.col({"EXP Serial"})),
      year_(job.col({"EXP Year"})),
      exp_(job.col({"EXP_NO", "EXP NO", "EXP No"})) {}

DupKey DupKeyColumns::of(const std::vector<std::string>& row) const {
  DupKey key{digitsOnly(cellAt(row, ad_)), digitsOnly(cellAt(row, serial_)), digitsOnly(cellAt(row, year_))};
  if (key.AD.empty() || key.Serial.empty() || key.Year.size() != 4) {
    ExpParts parts = splitExp(trimSpace(cellAt(row, exp_)));
    if (parts.ok) key = {parts.AD, parts.Serial, parts.Year};
  }
  if (!key.AD.empty()) key.AD = noLeadingZeros(key.AD);
  if (!key.Serial.empty()) {
    key.Serial = digitsOnly(key.Serial);
    if (key.Serial.size() < 6) key.Serial.insert(0, 6 - key.Serial.size(), '0');
  }
  return key;
}

DupKey dupKey(const IssueJob& job, const std::vector<std::string>& row) { return DupKeyColumns(job).of(row); }

}  // namespace formiqa
