// The sheet job: heading lookup, cell texts, the JSON form and its repair.
#include "tools/sheet/sheet_job.h"

#include "tools/sheet/sheet_text.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

using nlohmann::json;

// Covers stars and blanks at the ends and in the middle, capitals outside ASCII, and no-break
// spaces at the ends, which the blank pattern in hnorm does not match and the trimming has to
// remove.
TEST(Hnorm, NormalisesHeadings) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Invoice No", "invoice no"},
      {"  Invoice \t\r\n No*  ", "invoice no"},
      {"*Amount*", "amount"},
      {"Amount * (USD)", "amount (usd)"},
      {"Inv. No.:", "inv. no.:"},
      {"\xC3\x84RGER \xC3\x89T\xC3\x89", "\xC3\xA4rger \xC3\xa9t\xC3\xa9"},
      {"\xC2\xA0" "Date\xC2\xA0", "date"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hnorm(c.in), c.out) << c.in;
}

TEST(Col, FirstNameWinsOverHeadingsFurtherLeft) {
  SheetJob job;
  // Headings 1 and 3 both normalise to "exp no", so the leftmost must win; the doubled blank in
  // heading 2 must not hide it from "Invoice No".
  job.Head = std::vector<std::string>{"Bill No", "EXP NO*", " Invoice  no", "exp no"};
  EXPECT_EQ(job.col({"exp no"}), 1);
  EXPECT_EQ(job.col({"Invoice No", "Bill No"}), 2);
  EXPECT_EQ(job.col({"Missing", "bill no"}), 0);
  EXPECT_EQ(job.col({"Missing"}), -1);
  job.Head.reset();
  EXPECT_EQ(job.col({"Bill No"}), -1);
}

// The cases stand on both sides of the change to an exponent: 999999.5 stays plain while 1000000
// becomes 1e+06, and 0.0001 stays plain while 0.00001 becomes 1e-05. The twenty-digit integer
// comes out with the digits of a double, so its last ones are lost.
TEST(ValueText, CellsAsTheirShortestTexts) {
  struct Case {
    json value;
    const char* text;
  } cases[] = {
      {"text", "text"}, {nullptr, ""}, {true, "true"}, {false, "false"}, {0, "0"}, {-7, "-7"},
      {2.5, "2.5"}, {100, "100"}, {123456, "123456"}, {999999.5, "999999.5"}, {1000000, "1e+06"},
      {1234567, "1.234567e+06"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {-0.000025, "-2.5e-05"},
      {1e100, "1e+100"}, {12345678901234567890ull, "1.2345678901234567e+19"}, {0.1, "0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueText(c.value), c.text) << c.value.dump();
}

// Twelve rows make room for results at rows 2 and 10, whose order differs between numbers and
// text. The pdf option is false so that a default of true slipped in by reading would show.
SheetJob sampleJob() {
  SheetJob job;
  job.Src = "book.xlsx";
  job.Head = std::vector<std::string>{"Sl", "LC"};
  for (int i = 0; i < 12; ++i) job.Rows.push_back({std::to_string(i + 1), "LC" + std::to_string(i)});
  job.Idx = 3;
  job.Res = {{2, "0101-000002-2025"}, {10, "0101-000010-2025"}};
  job.St = {{2, RowState::done}, {10, RowState::done}, {3, RowState::failed}};
  job.Msg = {{3, "Not created"}};
  job.Pdf = {{2, "EXP_000002_2025_INV.pdf"}};
  job.Opt = std::map<std::string, bool>{{"pdf", false}};
  job.Meta = std::map<std::string, std::string>{{"note", "kept"}};
  job.ResultFile = "book 2026-12-17 14-05-09_with_EXP_No.csv";
  return job;
}

TEST(SheetJobJSON, RoundTripsWithDecimalSortedKeys) {
  SheetJob job = sampleJob();
  json saved = toJSON(job);
  std::string text = saved.dump();
  EXPECT_NE(text.find(R"("res":{"10":"0101-000010-2025","2":"0101-000002-2025"})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("opt":{"pdf":false})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("resultFile":"book 2026-12-17 14-05-09_with_EXP_No.csv")"), std::string::npos) << text;
  // An optional equals a job only when it holds one, so a refused read fails here as well as a
  // changed member.
  EXPECT_EQ(sheetJobFromJSON(json::parse(text)), job);

  SheetJob bare;
  bare.Rows = {{"a"}};
  json empty = toJSON(bare);
  // Null, not an empty list or map, keeps "missing" apart from "empty" when the job is read back.
  EXPECT_TRUE(empty["head"].is_null());
  EXPECT_TRUE(empty["opt"].is_null());
  EXPECT_TRUE(empty["meta"].is_null());
  EXPECT_EQ(empty["res"], json::object());
  EXPECT_FALSE(empty.contains("resultFile")) << "a job without its own name is saved as earlier versions saved it";
  EXPECT_EQ(sheetJobFromJSON(empty), bare);
}

// The first text is no object; each of the others has one bad member. Numbers where text is
// expected are refused, not converted.
TEST(SheetJobJSON, RefusesMistypedFiles) {
  for (const char* text : {R"([1])", R"({"rows":"a"})", R"({"rows":[[1]]})", R"({"idx":1.5})", R"({"res":{"x":"a"}})",
                           R"({"st":{"1":2}})", R"({"opt":{"pdf":"yes"}})", R"({"head":"Sl"})",
                           R"({"resultFile":7})"})
    EXPECT_FALSE(sheetJobFromJSON(json::parse(text))) << text;
}

TEST(SheetJobFix, ClearsRunningRowsAndDefaultsOptionsOnlyWhenMissing) {
  SheetJob job;
  job.St = {{0, RowState::running}, {1, RowState::done}, {2, RowState::pending}};
  job.fix();
  // Row 0 keeps an entry, now none, rather than losing it, and the pending row is left alone.
  EXPECT_EQ(job.St, (RowStates{{0, RowState::none}, {1, RowState::done}, {2, RowState::pending}}));
  EXPECT_EQ(job.Opt, (std::map<std::string, bool>{{"pdf", true}}));
  // An empty map is not a missing one, so a second fix must not bring pdf back.
  job.Opt = std::map<std::string, bool>{};
  job.fix();
  EXPECT_TRUE(job.Opt->empty());
}

}  // namespace
}  // namespace formiqa
