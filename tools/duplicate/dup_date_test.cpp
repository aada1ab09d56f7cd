// Dates as sheets hold them, read as the portal's dd/mm/yyyy.
#include "tools/duplicate/dup_date.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

TEST(ToDMY, DatesInTheFormsSheetsHold) {
  // The separators may differ within one date, as in 15.3-2024, and a time after a year-first date
  // is ignored.
  const std::pair<const char*, const char*> dates[] = {
      {"5-3-24", "05/03/2024"},
      {"15/03/2024", "15/03/2024"},
      {"15.3-2024", "15/03/2024"},
      {"  1/12/95 ", "01/12/2095"},
      {"2024-03-15 10:30", "15/03/2024"},
      {"2024/3/5", "05/03/2024"},
      {"15 March 2024", "15/03/2024"},
      {"15-MAR-24", "15/03/2024"},
      {"3 sept, 2024", "03/09/2024"},
      {"45366", "15/03/2024"},
      {"45366.999", "15/03/2024"},
      {"31/02/2024", "31/02/2024"},  // days are not checked against the month
  };
  for (const auto& [text, date] : dates) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toDMY(text), std::optional<std::string>(date));
  }
  // These fail at different steps: 1/1/1989 matches a form but is below the year floor, 20000 and
  // 80000 are the excluded ends of the day number range, and 2024-03 has no day and leaves text
  // after the number 2024.
  for (const char* text : {"1/1/1989", "32/01/2024", "0/1/2024", "15/13/2024", "15-Xyz-2024", "15-ANF-2024",
                           "20000", "80000", "45366 days", "2024-03", "March 15, 2024", "", "n/a"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toDMY(text), std::nullopt);
  }
}

}  // namespace
}  // namespace formiqa
