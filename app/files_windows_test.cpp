#include "app/files.h"

#include "app/test_support.h"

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

}  // namespace
}  // namespace formiqa
