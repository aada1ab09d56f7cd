#include "common/file_writes.h"

#include "common/test_files.h"
#include "common/test_files_posix.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A write cut short (here by the largest file size allowed, as a full disk would) leaves the last
// good file and no temporary file.
TEST(WriteFileAtomically, AWriteCutShortKeepsTheOldFile) {
  TempFolder temp;
  fs::path file = temp.path / "x.json";
  ASSERT_TRUE(writeFileAtomically(file, "old"));
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto written = writeFileAtomically(file, std::string(10000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldSignal);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, WriteFailure::Step::write);
  EXPECT_EQ(written.error().reason, "File too large");
  EXPECT_EQ(testing::readFile(file), "old");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{"x.json"}) << "no temporary file left";
}

// A folder the system refuses to Formiqa: the clerk is told which folder and what to do about it.
TEST(WriteFileAtomically, AFolderThatRefusesFormiqaFailsAsDeniedNamingTheFolder) {
  TempFolder temp;
  fs::path folder = temp.path / "Formiqa";
  fs::create_directories(folder);
  testing::RefusedFolder refused(folder);
  if (!refused.refuses()) GTEST_SKIP() << "this process may write in any folder";
  auto written = writeFileAtomically(folder / "issue-job.json", "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, WriteFailure::Step::create);
  EXPECT_EQ(written.error().cause, WriteFailure::Cause::denied);
  EXPECT_EQ(saveFailureText(folder / "issue-job.json", written.error(), "FORMIQA_DATA_DIR"),
            "Formiqa may not write in " + folder.string() +
                ": allow it to, or set the environment variable FORMIQA_DATA_DIR to another folder");
}

}  // namespace
}  // namespace formiqa
