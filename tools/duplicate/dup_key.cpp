/*
 * Builds a row's EXP key from its AD code, serial and year cells, falls back to splitting the
 * whole EXP number, and brings either result to one spelling.
 */
#include "tools/duplicate/dup_key.h"

#include "tools/sheet/exp_number.h"
#include "tools/sheet/sheet_text.h"

namespace formiqa {

DupKeyColumns::DupKeyColumns(const SheetJob& job) : DupKeyColumns(job.Head.value_or(std::vector<std::string>{})) {}

DupKeyColumns::DupKeyColumns(const std::vector<std::string>& head)
    : ad_(headingColumn(head, {"ADSCODE", "AD Code", "AD Branch Code"})),
      serial_(headingColumn(head, {"EXP Serial"})),
      year_(headingColumn(head, {"EXP Year"})),
      exp_(headingColumn(head, {"EXP_NO", "EXP NO", "EXP No"})) {}

DupKey DupKeyColumns::of(const std::vector<std::string>& row) const {
  DupKey key{digitsOnly(cellAt(row, ad_)), digitsOnly(cellAt(row, serial_)), digitsOnly(cellAt(row, year_))};
  // If the EXP number does not split either, the partial key stays: 123, 45 and 24 end as
  // 123-000045-24.
  if (key.AD.empty() || key.Serial.empty() || key.Year.size() != 4) {
    ExpParts parts = splitExp(trimSpace(cellAt(row, exp_)));
    if (parts.ok) key = {parts.AD, parts.Serial, parts.Year};
  }
  if (!key.AD.empty()) key.AD = noLeadingZeros(key.AD);
  if (!key.Serial.empty()) {
    key.Serial = digitsOnly(key.Serial);
    // Pads short serials only; a seven-digit one keeps its digits.
    if (key.Serial.size() < 6) key.Serial.insert(0, 6 - key.Serial.size(), '0');
  }
  return key;
}

DupKey dupKey(const SheetJob& job, const std::vector<std::string>& row) { return DupKeyColumns(job).of(row); }

}  // namespace formiqa
