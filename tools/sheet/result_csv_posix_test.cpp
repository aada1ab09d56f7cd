#include "tools/sheet/result_csv.h"

#include "app/files.h"
#include "common/test_files.h"
#include "common/test_files_posix.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

namespace fs = std::filesystem;

// Refused the Results folder, or the output folder it must be made in: the clerk is told the folder
// and how to choose another, never the temporary file's name.
TEST(WriteResultCSV, AFolderThatRefusesFormiqaNamesTheFolderAndTheSetting) {
  for (bool resultsMade : {true, false}) {
    testing::TempFolder temp;
    fs::path results = temp.path / "Formiqa" / "Results";
    fs::path refusing = resultsMade ? results : results.parent_path();
    fs::create_directories(refusing);
    testing::RefusedFolder refused(refusing);
    if (!refused.refuses()) GTEST_SKIP() << "this process may write in any folder";
    auto written = writeResultCSV(results / "book_with_EXP_No.csv", {"h"}, {{"a"}}, {}, {}, "EXP No");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), deniedFolderText(results, kOutDirVariable)) << "Results made: " << resultsMade;
  }
}

}  // namespace
}  // namespace formiqa
