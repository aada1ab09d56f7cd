#include "common/file_writes.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;

const std::string kBengaliName = "\xE0\xA6\xB0\xE0\xA6\xB9\xE0\xA6\xBF\xE0\xA6\xAE";  // a user name in Bengali

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNoTemporary) {
  TempFolder temp;
  fs::path file = temp.path / pathFromText(kBengaliName + ".csv");
  ASSERT_TRUE(writeFileAtomically(file, "first, longer text"));
  ASSERT_TRUE(writeFileAtomically(file, "second"));
  EXPECT_EQ(readFile(file), "second");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{pathText(file.filename())}) << "no temporary file left";
}

// Excel opens a CSV without sharing it for deletion: the file cannot be replaced until it closes.
TEST(WriteFileAtomically, AFileAnotherProgramHoldsIsLeftAsItWas) {
  TempFolder temp;
  fs::path file = temp.path / "book_with_EXP_No.csv";
  ASSERT_TRUE(writeFileAtomically(file, "old"));
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto written = writeFileAtomically(file, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, WriteFailure::Step::replace);
  EXPECT_FALSE(written.error().reason.empty());
  ::CloseHandle(held);
  EXPECT_EQ(readFile(file), "old");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{pathText(file.filename())}) << "no temporary file left";
  EXPECT_TRUE(writeFileAtomically(file, "new")) << "once Excel has closed it";
}

}  // namespace
}  // namespace formiqa
