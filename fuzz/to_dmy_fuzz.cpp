// toDMY: a cell is either not a date or the portal's dd/mm/yyyy with a day, month and year in range.
#include "tools/duplicate/dup_date.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view cell(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> date = formiqa::toDMY(cell);
  if (!date) return 0;
  const std::string& d = *date;
  if (d.size() != 10 || d[2] != '/' || d[5] != '/') std::abort();
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (d[i] < '0' || d[i] > '9') std::abort();
  int day = std::stoi(d.substr(0, 2)), month = std::stoi(d.substr(3, 2)), year = std::stoi(d.substr(6));
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1990) std::abort();
  // The portal's own form reads back as itself.
  if (formiqa::toDMY(d) != d) std::abort();
  return 0;
}
