// The result CSV: quoting, the formula guard, exact bytes, the temporary file, the refused rename; file-name cleaning.
#include "tools/sheet/result_csv.h"

#include "app/test_support.h"

#include <fstream>
#include <iterator>

namespace formiqa {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode, so the byte-order mark and the CR LF pairs reach the comparison unchanged.
// A file that cannot be opened reads as an empty string, which fails the comparison.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The cases run as one-field records, so the expected text is the written form plus CR LF. A lone
// CR is dropped ("a\rb" gives "ab") and a lone LF becomes CR LF, in both cases inside quotes. A
// blank at the front brings quotes, the no-break space included, while one at the end does not.
// The text \. is quoted only when it is the whole field.
TEST(CsvRecord, QuotesOnlyWhatExcelWouldMisread) {
  struct Case {
    std::string field, written;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"trailing ", "trailing "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\rb", "\"ab\""},
      {"a\nb", "\"a\r\nb\""},
      {"a\r\nb", "\"a\r\nb\""},
      {" lead", "\" lead\""},
      {"\tlead", "\"\tlead\""},
      {"\xC2\xA0nbsp", "\"\xC2\xA0nbsp\""},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"x\\.", "x\\."},
      {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(csvRecord({c.field}), c.written + "\r\n") << c.field;
  EXPECT_EQ(csvRecord({"a", "", "b,c"}), "a,,\"b,c\"\r\n");
}

// Both directions are checked on the same pair, so a change to one function that the other does
// not follow fails here. "'-12.5" has an apostrophe before a plain number: it gains none when
// written and loses none when read.
TEST(CellGuard, CellsExcelWouldRunAsFormulasAreShownAsTextAndComeBackWhole) {
  struct Case {
    std::string cell, written;
  } cases[] = {
      {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
      {"+880-1711-000000", "'+880-1711-000000"},
      {"-2+3", "'-2+3"},
      {"@cmd", "'@cmd"},
      {"=", "'="},
      {"-", "'-"},
      {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
      // plain numbers are numbers, not formulas
      {"-12.5", "-12.5"},
      {"+3", "+3"},
      {"-.5", "-.5"},
      {"-1e5", "-1e5"},
      {"12", "12"},
      // ordinary text, and the signs inside it
      {"PVH CORP, NEW YORK", "PVH CORP, NEW YORK"},
      {"LC-2026-0417", "LC-2026-0417"},
      {"a=b", "a=b"},
      {"", ""},
      {"'quoted", "'quoted"},
      {"'-12.5", "'-12.5"},
      // a clerk's own apostrophe before a formula: one more, so the reload gives it back
      {"'=1+1", "''=1+1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guardedCell(c.cell), c.written) << c.cell;
    EXPECT_EQ(unguardedCell(c.written), c.cell) << c.written;
  }
}

class ResultFile : public ::testing::Test {
 protected:
  // Must stay declared before `path`, whose initialiser reads it: members are initialised in the
  // order of their declaration.
  testing::TempDataDir temp;
  fs::path path = temp.path / "out" / "Results" / "book_with_EXP_No.csv";
};

// The first row has three fields and sets the width, so the heading gains one empty field and the
// empty row becomes three. The map keys are row indexes from 0: row 1 has no entry in either map
// and row 2 has only a status.
TEST_F(ResultFile, WritesBomPaddedRowsAndBothColumns) {
  auto written = writeResultCSV(path, {"Sl", "Buyer"}, {{"1", "A, Ltd", "extra"}, {"2"}, {}},
                                {{0, "0101-000123-2025"}}, {{0, "Done"}, {2, "Failed: x \"y\""}}, "EXP No");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(contents(path),
            "\xEF\xBB\xBF"
            "Sl,Buyer,,EXP No,Status\r\n"
            "1,\"A, Ltd\",extra,0101-000123-2025,Done\r\n"
            "2,,,,\r\n"
            ",,,,\"Failed: x \"\"y\"\"\"\r\n");
  EXPECT_EQ(testing::namesIn(path.parent_path()), std::vector<std::string>{path.filename().string()});
}

// The guard is applied before the quoting, so the apostrophe of "@x, y" stands inside the quotes.
// The -7 is a plain number and stays bare.
TEST_F(ResultFile, HeadingsRowsAndAddedColumnsAreGuarded) {
  ASSERT_TRUE(writeResultCSV(path, {"=Sl", "Phone"}, {{"1", "+880-1711-000000"}, {"-7", "@x, y"}}, {},
                             {{1, "-failed"}}, "EXP No"));
  EXPECT_EQ(contents(path),
            "\xEF\xBB\xBF"
            "'=Sl,Phone,EXP No,Status\r\n"
            "1,'+880-1711-000000,,\r\n"
            "-7,\"'@x, y\",,'-failed\r\n");
}

// With no headings the width comes from the rows alone: two empty fields, then the two titles.
TEST_F(ResultFile, WithoutHeadingsTheHeadingRecordIsEmptyFieldsAndTitles) {
  ASSERT_TRUE(writeResultCSV(path, {}, {{"a", "b"}}, {}, {}, "Result"));
  EXPECT_EQ(contents(path), "\xEF\xBB\xBF,,Result,Status\r\na,b,,\r\n");
}

// The second file is shorter than the first, so leftover bytes of the old one would show after its
// last record.
TEST_F(ResultFile, ReplacesTheOldFileWhole) {
  ASSERT_TRUE(writeResultCSV(path, {"h"}, {{"long row text"}, {"x"}}, {}, {}, "EXP No"));
  ASSERT_TRUE(writeResultCSV(path, {"h"}, {{"y"}}, {}, {}, "EXP No"));
  EXPECT_EQ(contents(path), "\xEF\xBB\xBFh,EXP No,Status\r\ny,,\r\n");
}

TEST_F(ResultFile, AFailingRenameLeavesTheOldFileAndNoTemporary) {
  // A folder in the file's place cannot be replaced, and no program holds it: Excel is not blamed.
  fs::create_directories(path / "keep");
  auto written = writeResultCSV(path, {"h"}, {{"a"}}, {}, {}, "EXP No");
  ASSERT_FALSE(written);
  // Only the beginning is compared, because the reason after the colon is the system's own
  // wording.
  EXPECT_TRUE(written.error().starts_with("Could not save " + pathText(path) + ": ")) << written.error();
  EXPECT_EQ(testing::namesIn(path.parent_path()), std::vector<std::string>{path.filename().string()});
  EXPECT_TRUE(fs::is_directory(path / "keep"));
}

// A plain file named Results stands where the folder is needed, so the temporary file cannot be
// made inside it.
TEST_F(ResultFile, AnUncreatableTemporaryGivesTheSystemError) {
  fs::create_directories(temp.path / "out");
  std::ofstream(temp.path / "out" / "Results") << "a file where the folder should be";
  auto written = writeResultCSV(path, {"h"}, {{"a"}}, {}, {}, "EXP No");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error(), kResultFileLocked);
  EXPECT_NE(written.error().find("book_with_EXP_No.csv.tmp"), std::string::npos) << written.error();
}

// The NUL case gives its length, 5, because the literal would otherwise end at the NUL. In the
// last two cases é takes two bytes: after 119 letters it would end at byte 121 and goes whole,
// after 118 it ends at 120 and stays, and only the z is cut.
TEST(SafeName, CleansFileNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"book", "book"},
      {"a:b?c", "a_b_c"},
      {"a::??b", "a_b"},
      {"a\\/:*?\"<>|b", "a_b"},
      {"tab\there", "tab_here"},
      {std::string("nul\0x", 5), "nul_x"},
      {"  spaced  ", "spaced"},
      {" : ", "_"},
      {"", "EXP"},
      {"   ", "EXP"},
      {"..", "EXP"},
      {".", "EXP"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"EXP_000123_2025_INV-7.pdf", "EXP_000123_2025_INV-7.pdf"},
      {std::string(200, 'a'), std::string(120, 'a')},
      {std::string(119, 'a') + "\xC3\xA9z", std::string(119, 'a')},
      {std::string(118, 'a') + "\xC3\xA9z", std::string(118, 'a') + "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace formiqa
