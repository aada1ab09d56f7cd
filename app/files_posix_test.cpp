#include "app/files.h"

#include "app/log_file.h"
#include "app/test_support.h"

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::TempDataDir;

TEST(DocumentsFolder, IsDocumentsInTheHomeFolderOrTheHomeFolder) {
  TempDataDir temp;
  EXPECT_EQ(documentsFolder(), temp.path);
  fs::create_directory(temp.path / "Documents");
  EXPECT_EQ(documentsFolder(), temp.path / "Documents");
  unsetEnvironmentVariable("FORMIQA_OUT_DIR");
  EXPECT_EQ(outDir(), temp.path / "Documents" / "Formiqa");
  EXPECT_FALSE(fs::exists(outDir())) << "not created";
}

TEST(DataFolder, IsPrivateToTheUserWithItsFiles) {
  TempDataDir temp;
  fs::create_directories(temp.data());
  fs::permissions(temp.data(), fs::perms::all);
  EXPECT_EQ(fs::status(dataDir()).permissions() & fs::perms::all, fs::perms::owner_all) << "made private again";
  saveJSON("issue-job.json", "{}");
  writeLogLine("hello");
  for (const char* name : {"issue-job.json", "app.log"})
    EXPECT_EQ(fs::status(temp.data() / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write) << name;
}

}  // namespace
}  // namespace formiqa
