#include "app/files.h"

#include "app/test_support.h"
#include "tools/issue/result_csv.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDataDir;

const std::string kBengaliName = "\xE0\xA6\xB0\xE0\xA6\xB9\xE0\xA6\xBF\xE0\xA6\xAE";  // a user name in Bengali

TEST(Folders, DataFolderInLocalAppDataAndSavedFilesInDocumentsEvenWithABengaliUserName) {
  TempDataDir temp;
  fs::path local = temp.path / pathFromText(kBengaliName) / "AppData" / "Local";
  unsetEnvironmentVariable("FORMIQA_DATA_DIR");
  setEnvironmentVariable("LOCALAPPDATA", pathText(local));
  EXPECT_EQ(dataDir(), local / "Formiqa");
  EXPECT_TRUE(fs::is_directory(local / "Formiqa"));
  EXPECT_EQ(pathText(dataDir()), pathText(local) + "\\Formiqa");
  ASSERT_TRUE(writeFileAtomically(dataDir() / "x.json", "{}"));
  EXPECT_EQ(readFile(local / "Formiqa" / "x.json"), "{}");

  wchar_t* documents = nullptr;
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &documents), S_OK);
  EXPECT_EQ(documentsFolder(), fs::path(documents));
  ::CoTaskMemFree(documents);
  unsetEnvironmentVariable("FORMIQA_OUT_DIR");
  EXPECT_EQ(outDir(), documentsFolder() / "Formiqa");
}

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNoTemporary) {
  TempDataDir temp;
  fs::path file = temp.path / pathFromText(kBengaliName + ".csv");
  ASSERT_TRUE(writeFileAtomically(file, "first, longer text"));
  ASSERT_TRUE(writeFileAtomically(file, "second"));
  EXPECT_EQ(readFile(file), "second");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{pathText(file.filename())}) << "no temporary file left";
}

// Excel opens a CSV without sharing it for deletion: the file cannot be replaced until it closes.
TEST(WriteFileAtomically, AFileAnotherProgramHoldsIsLeftAsItWasWithTheExcelMessage) {
  TempDataDir temp;
  fs::path file = temp.path / "book_with_EXP_No.csv";
  ASSERT_TRUE(writeFileAtomically(file, "old"));
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto written = writeFileAtomically(file, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, WriteFailure::Step::replace);
  EXPECT_FALSE(written.error().reason.empty());
  auto result = writeResultCSV(file, {"h"}, {{"a"}}, {}, {}, "EXP No");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kResultFileLocked);
  ::CloseHandle(held);
  EXPECT_EQ(readFile(file), "old");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{pathText(file.filename())}) << "no temporary file left";
  EXPECT_TRUE(writeResultCSV(file, {"h"}, {{"a"}}, {}, {}, "EXP No")) << "once Excel has closed it";
}

}  // namespace
}  // namespace formiqa
