// The EXP Issue run on a full disk: it stops before the next Create and goes on once there is room.
#include "tools/issue/issue_run_fixture.h"

#include <sys/mount.h>

#include <fstream>

namespace formiqa {
namespace {

using testing::IssueRun;
namespace fs = std::filesystem;

// A small file system of its own (a tmpfs, which only root may mount), filled up on demand.
class SmallDisk {
 public:
  // Without the right to mount, mounted_ stays false and the test skips itself.
  explicit SmallDisk(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH lets the unmount succeed even if a file there is still open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return at_; }

  void fill() {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    std::string block(4096, 'x');
    // Each block is flushed, so a full disk shows at once and not only when the stream closes;
    // 256k holds at most 64 blocks of 4096 bytes.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  void makeRoom() { fs::remove(at_ / "filler"); }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(IssueRun, AFullDiskStopsTheRunBeforeTheNextCreateAndStartGoesOnOnceThereIsRoom) {
  SmallDisk disk(temp.path / "small");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it needs root)";
  // The data directory is now the small disk, so the configuration has to be written again there.
  setEnvironmentVariable("FORMIQA_DATA_DIR", disk.path().string());
  saveJSON("config.json", nlohmann::json{{"filler", {{"contract_wait", 1}, {"result_wait", 1300}, {"row_gap", 1}}}});
  loadJob(3);
  // The second fill belongs to row 2: row 1 is already created and saved, and the disk is full
  // just before row 2's press has to be marked.
  page.duringFill = [&] {
    if (page.fills == 2) disk.fill();
  };
  ASSERT_TRUE(run("issueStart"));

  EXPECT_EQ(page.creates, 1);
  SheetJob inMemory = job();
  EXPECT_EQ(SheetJob::at(inMemory.Res, 0), "0002859-000123-2026");
  // Pending and not unverified, because Create was not pressed.
  EXPECT_EQ(SheetJob::at(inMemory.St, 1), RowState::pending);
  EXPECT_EQ(SheetJob::at(inMemory.Msg, 1),
            "Not created — Could not save " + (disk.path() / "issue-job.json").string() + ": No space left on device");
  EXPECT_EQ(inMemory.Idx, 1);
  EXPECT_EQ(logged().back(), "error Could not save " + (disk.path() / "issue-job.json").string() +
                                 ": No space left on device — the run stopped; make room on the disk, then press "
                                 "Start to continue");

  disk.makeRoom();
  ASSERT_TRUE(run("issueStart"));
  // The second start adds rows 2 and 3 to the one Create before, and row 1 is not repeated.
  EXPECT_EQ(page.creates, 3);
  std::optional<SheetJob> saved = loadSavedIssueJob();
  ASSERT_TRUE(saved);
  for (int64_t row = 0; row < 3; ++row) EXPECT_EQ(SheetJob::at(saved->St, row), RowState::done) << row;
}

}  // namespace
}  // namespace formiqa
