// EXP number readers: every written form, and picking the new number out of a page.
#include "tools/sheet/exp_number.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

TEST(SplitExp, ReadsEveryWrittenForm) {
  struct Case {
    const char* text;
    const char *ad, *serial, *year;
  } cases[] = {
      {"000028591385852026", "2859", "138585", "2026"},
      {"0000 2859 1385 85 2026", "2859", "138585", "2026"},  // 18 digits once blanks are gone
      {"EXP-0000-2859-138585-2026", "2859", "138585", "2026"},
      {"2859/138585/2026", "2859", "138585", "2026"},
      {"0002859-138585-2026", "2859", "138585", "2026"},
      {"EXP No 0002859-138585-2026", "2859", "138585", "2026"},
      {"2859 / 013858 / 2026 dated 01/02/2025", "2859", "13858", "2026"},
      {"2859_138585_2026", "2859", "138585", "2026"},
      {"00000000/000000/2031", "0", "0", "2031"},
      {"123456789/1/2026", "23456789", "1", "2026"},  // the leftmost match that fits 8 digits
  };
  for (const Case& c : cases) {
    ExpParts got = splitExp(c.text);
    EXPECT_TRUE(got.ok) << c.text;
    EXPECT_EQ(got.AD, c.ad) << c.text;
    EXPECT_EQ(got.Serial, c.serial) << c.text;
    EXPECT_EQ(got.Year, c.year) << c.text;
  }
}

TEST(SplitExp, RefusesWhatIsNotAnExpNumber) {
  for (const char* text : {"", "EXP", "2859-138585-1999", "000028591385851999", "2859/138585/20261",
                           "2859/1385851/2026x", "28591385852026", "2859 138585"}) {
    ExpParts got = splitExp(text);
    EXPECT_FALSE(got.ok) << text;
    EXPECT_EQ(got.AD + got.Serial + got.Year, "") << text;
  }
}

TEST(SplitExp, ListKeyJoinsThePartsWithSlashes) {
  EXPECT_EQ(expKey(splitExp("000028591385852026")), "2859/138585/2026");
}

TEST(ExtractExp, TakesTheFirstNumberThatWasNotThereBefore) {
  struct Case {
    const char* page;
    const char* earlier;
    const char* want;
  } cases[] = {
      {"EXP No: 0002859-138585-2026", "", "0002859-138585-2026"},
      {"EXP No: 0002859-138585-2026", "old page EXP No: 0002859-138585-2026", ""},
      {"exp number is 0002859/138585/2026.", "", "0002859/138585/2026"},
      // an earlier EXP on the page is passed over for the new one
      {"Last EXP 0001111-000001-2025. New EXP No. 0002859-138585-2026", "Last EXP 0001111-000001-2025",
       "0002859-138585-2026"},
      // a labelled number comes before a bare run of digits, wherever the run stands
      {"Ref 000028591385852026 then EXP: 0002859-138585-2026", "", "0002859-138585-2026"},
      {"Saved as 000028591385852026", "", "000028591385852026"},
      {"Saved as 000028591385852026", "000028591385852026", ""},
      {"Contract 123456789012 EXP 0002859-138585-2026", "EXP 0002859-138585-2026", "123456789012"},
      // too short, label too far, label on another line, runs outside 12 to 20 digits or inside words
      {"EXP 1234-567", "", ""},
      {"EXP 12345678x", "", ""},
      {"EXP 123456789", "", "123456789"},
      {"EXP No:\n0002859-138585-2026", "", ""},
      {"Number 12345678901", "", ""},
      {"Number 123456789012345678901", "", ""},
      {"ABC000028591385852026", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extractExp(c.page, c.earlier), c.want) << c.page;
}

TEST(ExtractExp, LabelReachesAtMostFortyCharacters) {
  std::string number = "0002859-138585-2026";
  EXPECT_EQ(extractExp("EXP" + std::string(40, ':') + number, ""), number);
  EXPECT_EQ(extractExp("EXP" + std::string(41, ':') + number, ""), "");
}

TEST(ExtractExp, TriesLaterMatchesOfTheSameKind) {
  std::string page = "EXP 0001111-000001-2025, EXP 0001111-000002-2025, EXP 0002859-138585-2026";
  EXPECT_EQ(extractExp(page, "0001111-000001-2025 0001111-000002-2025"), "0002859-138585-2026");
  EXPECT_EQ(extractExp("id 111111111111 and 222222222222", "111111111111"), "222222222222");
}

}  // namespace
}  // namespace formiqa
