#include "tools/issue/result_csv.h"
#include "tools/issue/result_workbook.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace formiqa {
namespace {

// Excel holds an open workbook as it holds a CSV: the clerk reads the same message, the old file stays.
TEST(WriteWorkbook, AWorkbookExcelHoldsGivesTheExcelMessageAndIsWrittenOnceClosed) {
  testing::TempFolder temp;
  std::filesystem::path file = temp.path / "book_with_EXP_No.xlsx";
  ASSERT_TRUE(writeFileAtomically(file, "old"));
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WorkbookTable table{.head = {"EXP No"}, .rows = {{"000028597770012026"}}};
  auto result = writeWorkbook(file, table);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kResultFileLocked);
  ::CloseHandle(held);
  EXPECT_EQ(testing::readFile(file), "old");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{"book_with_EXP_No.xlsx"}) << "no temporary file left";
  EXPECT_TRUE(writeWorkbook(file, table)) << "once Excel has closed it";
  EXPECT_TRUE(testing::readFile(file).starts_with("PK"));
}

}  // namespace
}  // namespace formiqa
