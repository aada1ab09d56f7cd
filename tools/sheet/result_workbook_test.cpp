// The result workbook: cells typed by what their text means, the heading frozen with a filter, the
// status colours and the summary sheet, read back from the written file's own parts.
#include "tools/sheet/job_workbook.h"
#include "tools/sheet/result_csv.h"
#include "tools/sheet/result_workbook.h"

#include "common/test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

namespace formiqa {
namespace {

namespace fs = std::filesystem;

// Reads a little-endian number of up to four bytes, starting from its highest byte: 34 12 gives
// 0x1234. An offset past the end throws through at() instead of reading stray memory.
uint32_t le(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// The parts of an .xlsx (a zip archive) by name, through its central directory.
std::map<std::string, std::string> xlsxParts(const fs::path& file) {
  std::string zip = testing::readFile(file);
  std::map<std::string, std::string> parts;
  // Searched from the back, because the record that ends the central directory stands at the end
  // of the archive. It holds the number of entries at offset 10 and the start of the directory at
  // 16.
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return parts;
  size_t entry = le(zip, end + 16, 4);
  for (uint32_t n = le(zip, end + 10, 2); n > 0; --n) {
    // The sizes are taken from the central directory, since a local header may leave them at zero
    // when the archive was written as a stream.
    uint32_t method = le(zip, entry + 10, 2), packed = le(zip, entry + 20, 4), size = le(zip, entry + 24, 4);
    uint32_t nameLength = le(zip, entry + 28, 2), local = le(zip, entry + 42, 4);
    std::string name = zip.substr(entry + 46, nameLength);
    // An entry is 46 fixed bytes followed by its name, extra field and comment, so all three
    // lengths are needed to reach the next one.
    entry += 46 + nameLength + le(zip, entry + 30, 2) + le(zip, entry + 32, 2);
    // The local header has its own name and extra lengths after 30 fixed bytes. Its extra field
    // can differ in length from the central one, so the central lengths would not do here.
    size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    std::string content(size, '\0');
    // Method 0 means stored without compression; anything else is taken as deflate.
    if (method == 0) {
      content = zip.substr(data, size);
    } else {
      z_stream stream{};
      // Negative window bits ask zlib for raw deflate data: a zip entry carries no zlib header or
      // checksum.
      inflateInit2(&stream, -MAX_WBITS);
      stream.next_in = reinterpret_cast<Bytef*>(zip.data() + data);
      stream.avail_in = packed;
      stream.next_out = reinterpret_cast<Bytef*>(content.data());
      stream.avail_out = size;
      // The output buffer has exactly the unpacked size, so one call with Z_FINISH must reach the
      // end of the stream.
      int inflated = inflate(&stream, Z_FINISH);
      inflateEnd(&stream);
      // A part that did not unpack whole gets a text without any cells, so the searches for cells
      // fail instead of reading half a part.
      if (inflated != Z_STREAM_END) content = "<not inflated>";
    }
    parts[name] = content;
  }
  return parts;
}

// The cases come in pairs around a limit: 15 digits against 16, 29 February in a leap year against
// a common one, and the same 05/03/2026 in an automatic and in a date column. The type alone is
// compared in the loop, and the values are checked after it.
TEST(WorkbookCell, TypesACellByWhatItsTextMeans) {
  using T = WorkbookCell::Type;
  struct Case {
    std::string text;
    ColumnKind kind;
    T type;
  } cases[] = {
      {"45250.50", ColumnKind::automatic, T::number},
      {"-12.5", ColumnKind::automatic, T::number},
      {"0.25", ColumnKind::automatic, T::number},
      {"123456789012345", ColumnKind::automatic, T::number},  // 15 digits: a double holds them
      {"1234567890123456", ColumnKind::automatic, T::text},   // 16: Excel would round it
      {"000028597770012026", ColumnKind::automatic, T::text},
      {"0002859", ColumnKind::automatic, T::text},
      {"1e5", ColumnKind::automatic, T::text},
      {"1,200.50", ColumnKind::automatic, T::text},
      {"+880-1711-000000", ColumnKind::automatic, T::text},
      {"=1+1", ColumnKind::automatic, T::text},
      {"", ColumnKind::automatic, T::text},
      {"2859", ColumnKind::text, T::text},
      {"05/03/2026", ColumnKind::automatic, T::text},
      {"05/03/2026", ColumnKind::date, T::date},
      {"29/02/2028", ColumnKind::date, T::date},
      {"29/02/2026", ColumnKind::date, T::text},
      {"31/04/2026", ColumnKind::date, T::text},
      {"5/3/2026", ColumnKind::date, T::text},
      {"1000", ColumnKind::date, T::text},
  };
  for (const Case& c : cases) EXPECT_EQ(workbookCell(c.text, c.kind).type, c.type) << c.text;
  EXPECT_DOUBLE_EQ(workbookCell("45250.50", ColumnKind::automatic).number, 45250.5);
  WorkbookCell day = workbookCell("05/03/2026", ColumnKind::date);
  // Day and month differ, so swapping them would show: 05/03 is 5 March.
  EXPECT_EQ(std::tuple(day.year, day.month, day.day), std::tuple(2026, 3, 5));
}

// "Notes" and "Exporter" begin with the identifier words "no" and "exp" and must still be
// automatic. "Bank's Bill No." shows that an apostrophe and a full stop end a word.
TEST(HeadingKind, HeadingsThatNameAnIdentifierAreText) {
  for (const char* heading : {"Master LC/Contract No", "Invoice No", "EXP No", "ADSCODE", "EXP Serial",
                              "Commodity Code", "Bill of Export Number (Number Only)", "Bank's Bill No."})
    EXPECT_EQ(headingKind(heading), ColumnKind::text) << heading;
  for (const char* heading : {"Invoice Amount", "Quantity", "Invoice Date", "Remarks", "Notes", "Exporter"})
    EXPECT_EQ(headingKind(heading), ColumnKind::automatic) << heading;
}

// An EXP Issue job as a run leaves it: one row created, one failed, one unverified, one not worked.
SheetJob issueJob() {
  SheetJob job;
  job.Src = "November.xlsx";
  job.Head = std::vector<std::string>{"Contract", "Invoice Amount", "Invoice Date", "Remarks", "AD"};
  // Only this row fills all five columns; the others have four cells. Their added columns must
  // still land in F and G, which the checks on the status cells rely on.
  job.Rows = {{"0012345", "45250.50", "05/03/2026", "+880-1711-000000", "0002859"},
              {"LC-2", "12", "31/02/2026", "=1+1"},
              {"LC-3", "1,200", "", "plain"},
              {"LC-4", "7", "01/01/2026", ""}};
  job.St = {{0, RowState::done}, {1, RowState::failed}, {2, RowState::unverified}};
  return job;
}

TEST(WriteWorkbook, AJobsRowsReadBackTypedWithAFrozenFilteredHeadingAndASummary) {
  testing::TempFolder temp;
  SheetJob job = issueJob();
  // Column and row numbers count from 0: column 0 is Contract and column 2 is Invoice Date. The
  // two added columns follow the five headings, so the EXP number is in F and the status in G.
  JobWorkbook parts{.first = {{0, "000028597770012026"}}, .second = {{0, "Done"}, {1, "Failed: refused"}},
                    .firstTitle = "EXP No", .textColumns = {0}, .dateColumns = {2}, .doneLabel = "Created",
                    .written = "2026-12-18 09:00:00"};
  fs::path file = temp.path / "Results" / "November_with_EXP_No.xlsx";
  ASSERT_TRUE(writeWorkbook(file, jobWorkbookTable(job, parts)));

  auto xlsx = xlsxParts(file);
  // operator[] gives an empty text for a part the archive lacks, which the next check catches. The
  // reference stays valid while later lookups add entries, because a map does not move its
  // elements.
  const std::string& sheet = xlsx["xl/worksheets/sheet1.xml"];
  ASSERT_FALSE(sheet.empty()) << "no first sheet";
  // Cuts one cell out of the sheet's XML, from its opening tag to </c>. The quote after the
  // reference keeps B1 from matching B10, and a cell that was not written gives an empty string.
  auto cell = [&](const std::string& ref) {
    size_t at = sheet.find("<c r=\"" + ref + "\"");
    if (at == std::string::npos) return std::string();
    return sheet.substr(at, sheet.find("</c>", at) + 4 - at);
  };
  // Text kept whole as text (never a formula), numbers as numbers, a real day as a date.
  EXPECT_NE(cell("A2").find("t=\"inlineStr\"><is><t>0012345</t>"), std::string::npos) << cell("A2");
  EXPECT_NE(cell("F2").find("<t>000028597770012026</t>"), std::string::npos) << cell("F2");
  EXPECT_NE(cell("E2").find("<t>0002859</t>"), std::string::npos) << cell("E2");
  EXPECT_NE(cell("B2").find("<v>45250.5</v>"), std::string::npos) << cell("B2");
  // The number must not also be marked as text, which Excel would leave out of a sum.
  EXPECT_EQ(cell("B2").find("inlineStr"), std::string::npos) << cell("B2");
  // In Excel's count 1 January 2026 is day 46023; 31 and 28 days for the two months and 4 more
  // give 46086.
  EXPECT_NE(cell("C2").find("<v>46086</v>"), std::string::npos) << "05/03/2026 as its day number: " << cell("C2");
  EXPECT_NE(cell("C3").find("<t>31/02/2026</t>"), std::string::npos) << "no such day: kept as text " << cell("C3");
  EXPECT_NE(cell("D3").find("<t>=1+1</t>"), std::string::npos) << cell("D3");
  EXPECT_NE(cell("D2").find("<t>+880-1711-000000</t>"), std::string::npos) << cell("D2");
  EXPECT_EQ(sheet.find("<f>"), std::string::npos) << "no formula anywhere";
  EXPECT_NE(cell("B4").find("<t>1,200</t>"), std::string::npos) << cell("B4");
  // The heading: frozen, filtered over every row and column; the widths follow the content.
  EXPECT_NE(sheet.find("state=\"frozen\""), std::string::npos);
  EXPECT_NE(sheet.find("ySplit=\"1\""), std::string::npos);
  // Seven columns, five of the job and two added, and five rows, the heading and four of data.
  EXPECT_NE(sheet.find("<autoFilter ref=\"A1:G5\"/>"), std::string::npos);
  EXPECT_NE(sheet.find("<cols>"), std::string::npos);
  // The status cells of the three ended rows are coloured, three colours; the row not worked is not.
  std::string styles[4];
  for (int r = 0; r < 4; ++r) {
    std::string status = cell("G" + std::to_string(r + 2));
    // Keeps the text from the s attribute up to its closing quote, which is the cell's style
    // number. Only equality matters here, since the numbers themselves depend on the order in
    // which the library meets the formats.
    size_t s = status.find(" s=\"");
    styles[r] = s == std::string::npos ? "" : status.substr(s, status.find('"', s + 4) - s);
  }
  EXPECT_NE(styles[0], "");
  EXPECT_NE(styles[0], styles[1]);
  EXPECT_NE(styles[1], styles[2]);
  EXPECT_NE(styles[0], styles[2]);
  // The last row has neither a state nor a status text, so its cell has no style.
  EXPECT_EQ(styles[3], "");
  // The style sheet writes colours with an opacity byte in front, hence FF before C6EFCE.
  EXPECT_NE(xlsx["xl/styles.xml"].find("FFC6EFCE"), std::string::npos) << "the green of a row done";
  EXPECT_NE(xlsx["xl/styles.xml"].find("<b/>"), std::string::npos) << "a bold heading";

  // The summary sheet: the source and the counts.
  EXPECT_NE(xlsx["xl/workbook.xml"].find("name=\"Summary\""), std::string::npos);
  const std::string& summary = xlsx["xl/worksheets/sheet2.xml"];
  EXPECT_NE(summary.find("<t>November.xlsx</t>"), std::string::npos);
  // Label and count are searched as one piece, which ties the number to its own label and shows
  // that it was written as a number, not as text.
  for (const char* line : {"<t>Created</t></is></c><c r=\"B5\"><v>1</v>", "<t>Failed</t></is></c><c r=\"B6\"><v>1</v>",
                           "<t>Unverified</t></is></c><c r=\"B7\"><v>1</v>", "<t>Pending</t></is></c><c r=\"B9\"><v>1</v>"})
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
  // The draft is made in the temporary folder, and the file that replaces the target must be gone
  // from here too.
  EXPECT_EQ(testing::namesIn(file.parent_path()), std::vector<std::string>{"November_with_EXP_No.xlsx"})
      << "nothing left beside it";
}

}  // namespace
}  // namespace formiqa
