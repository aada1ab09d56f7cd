#include "tools/sheet/result_csv.h"
#include "tools/sheet/result_workbook.h"

#include "app/environment.h"
#include "common/test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace formiqa {
namespace {

// TMP and TEMP name `folder` while it lives, then are as they were.
class TemporaryFolderSetting {
 public:
  explicit TemporaryFolderSetting(const std::filesystem::path& folder) {
    for (const char* name : {"TMP", "TEMP"}) {
      saved_.emplace_back(name, environmentVariable(name));
      setEnvironmentVariable(name, pathText(folder));
    }
  }
  ~TemporaryFolderSetting() {
    for (const auto& [name, value] : saved_)
      if (value.empty()) unsetEnvironmentVariable(name);
      else setEnvironmentVariable(name, value);
  }

 private:
  std::vector<std::pair<const char*, std::string>> saved_;
};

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

// A clerk whose Windows user name is Bengali has a temporary folder of that name, and may keep the
// results in such a folder too.
TEST(WriteWorkbook, IsWrittenWhenTheTemporaryAndResultsFoldersHaveBengaliNames) {
  testing::TempFolder temp;
  std::filesystem::path user = temp.path / std::filesystem::path(u8"রহিম");
  std::filesystem::create_directories(user / "Temp");
  std::filesystem::path file = user / std::filesystem::path(u8"রপ্তানি_with_EXP_No.xlsx");
  std::expected<void, std::string> written;
  {
    TemporaryFolderSetting setting(user / "Temp");
    written = writeWorkbook(file, WorkbookTable{.head = {"EXP No"}, .rows = {{"000028597770012026"}}});
    if (written) written = writeWorkbook(file, WorkbookTable{.head = {"EXP No"}, .rows = {{"1"}}});
  }
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(testing::readFile(file).starts_with("PK"));
  EXPECT_EQ(testing::namesIn(user / "Temp"), std::vector<std::string>{}) << "no temporary file left";
}

}  // namespace
}  // namespace formiqa
