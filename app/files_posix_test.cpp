#include "app/files.h"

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

}  // namespace
}  // namespace formiqa
