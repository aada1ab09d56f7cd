#include "app/open_path.h"

#include "app/fake_opener.h"
#include "app/files.h"
#include "app/test_support.h"

namespace formiqa {
namespace {

using testing::FakeOpener;
using testing::TempDataDir;

// A folder with blanks, Bengali letters and the trailing backslash that would escape a quote.
TEST(OpenPath, StartsExplorerWithTheFolderAsItsOneArgument) {
  TempDataDir temp;
  FakeOpener opener(temp.path / "Windows");
  for (std::string folder : {pathText(temp.path / "PDF files \xE0\xA6\xB0\xE0\xA6\xB9"), pathText(temp.path) + "\\"}) {
    openPath(folder);
    EXPECT_EQ(opener.taken(), folder);
  }
}

// Explorer takes the file after "/select," in quotes of its own, blanks and all, as one argument.
TEST(ShowInFolder, StartsExplorerSelectingTheFile) {
  TempDataDir temp;
  FakeOpener opener(temp.path / "Windows");
  std::string file = pathText(temp.path / "Results \xE0\xA6\xB0" / "March DUP_DUP_Result.xlsx");
  showInFolder(file);
  EXPECT_EQ(opener.taken(), "/select," + file);
}

}  // namespace
}  // namespace formiqa
