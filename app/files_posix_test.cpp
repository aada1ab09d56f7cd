#include "app/files.h"

#include "app/log_file.h"
#include "app/test_support.h"

#include <csignal>
#include <sys/resource.h>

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

// A write cut short (here by the largest file size allowed, as a full disk would) leaves the last
// good file and no temporary file.
TEST(WriteFileAtomically, AWriteCutShortKeepsTheOldFile) {
  TempDataDir temp;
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

}  // namespace
}  // namespace formiqa
