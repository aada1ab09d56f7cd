// EXP keys from the key columns or the whole EXP number.
#include "tools/duplicate/dup_key.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

// Keys are compared as text, so empty parts show as bare dashes: a row holding only 123 gives
// 123--, and a row with no usable part gives --.
TEST(DupKey, FromKeyColumnsOrTheExpNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> head, row;
    const char* key;
  };
  // The EXP number comes last. It matters only in rows with an empty key cell or a year that is
  // not four digits, and then it replaces all three parts together.
  const std::vector<std::string> keyed = {"ADSCODE", "EXP Serial", "EXP Year", "EXP No"};
  const Case cases[] = {
      {"leading zeros off, serial padded", keyed, {"0123", "45", "2024", ""}, "123-000045-2024"},
      {"non-digits removed", {"AD Code", "exp  serial*", "EXP YEAR"}, {"AD 0123", "S-45", "'2024"}, "123-000045-2024"},
      {"seven-digit serial kept", keyed, {"123", "1234567", "2024", ""}, "123-1234567-2024"},
      {"all-zero AD code", keyed, {"000", "1", "2024", ""}, "0-000001-2024"},
      {"missing AD code: the EXP number", keyed, {"", "45", "2024", "0002859-138585-2026"}, "2859-138585-2026"},
      {"two-digit year: the whole key from the EXP number", keyed, {"123", "45", "24", "EXP 2859/138585/2026"},
       "2859-138585-2026"},
      {"two-digit year, EXP number not splittable", keyed, {"123", "45", "24", "n/a"}, "123-000045-24"},
      {"two-digit year, no EXP number column", {"ADSCODE", "EXP Serial", "EXP Year"}, {"123", "45", "24"},
       "123-000045-24"},
      {"only an EXP_NO column, 18 digits", {"Sl", "EXP_NO"}, {"1", "000028591385852026"}, "2859-138585-2026"},
      {"EXP NO that does not split", {"EXP NO"}, {"pending"}, "--"},
      {"row shorter than the columns", keyed, {"123"}, "123--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetJob job;
    // Passing the head through a job runs the lookup by way of dupKey and the constructor that
    // takes a SheetJob.
    job.Head = c.head;
    EXPECT_EQ(dupKey(job, c.row).text(), c.key);
  }
}

}  // namespace
}  // namespace formiqa
