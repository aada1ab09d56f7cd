#include "tools/sheet/result_csv.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace formiqa {
namespace {

// Excel opens a CSV without sharing it for deletion: the result file cannot be replaced until it closes.
TEST(WriteResultCSV, AFileExcelHoldsGivesTheExcelMessageAndIsWrittenOnceClosed) {
  testing::TempFolder temp;
  std::filesystem::path file = temp.path / "book_with_EXP_No.csv";
  ASSERT_TRUE(writeFileAtomically(file, "old"));
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto result = writeResultCSV(file, {"h"}, {{"a"}}, {}, {}, "EXP No");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kResultFileLocked);
  ::CloseHandle(held);
  EXPECT_EQ(testing::readFile(file), "old");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{"book_with_EXP_No.csv"}) << "no temporary file left";
  EXPECT_TRUE(writeResultCSV(file, {"h"}, {{"a"}}, {}, {}, "EXP No")) << "once Excel has closed it";
}

}  // namespace
}  // namespace formiqa
