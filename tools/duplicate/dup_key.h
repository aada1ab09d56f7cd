#pragma once
// A sheet row's EXP key: the AD code, serial and year the Duplicate Reporting page searches by.
#include "tools/sheet/sheet_job.h"

#include <cstdint>
#include <string>
#include <vector>

namespace formiqa {

// A row's EXP: AD code without leading zeros, serial padded to 6 digits, year as written.
struct DupKey {
  std::string AD;
  std::string Serial;
  std::string Year;
  std::string text() const { return AD + "-" + Serial + "-" + Year; }
  bool complete() const { return !AD.empty() && !Serial.empty() && !Year.empty(); }
};

// The key columns of a header, looked up once for all rows: ADSCODE, EXP Serial and EXP Year, or
// the whole EXP number when those do not give a key.
class DupKeyColumns {
 public:
  explicit DupKeyColumns(const SheetJob& job);
  explicit DupKeyColumns(const std::vector<std::string>& head);
  DupKey of(const std::vector<std::string>& row) const;

 private:
  int64_t ad_, serial_, year_, exp_;
};

// The EXP key of a row under the job's header.
DupKey dupKey(const SheetJob& job, const std::vector<std::string>& row);

}  // namespace formiqa
