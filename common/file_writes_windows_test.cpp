/*
 * Runs saves against real Windows handles to fix what another program's hold on a file does to the
 * replace step. A handle opened without delete sharing makes the replace fail: kept open, it ends
 * the save as held; closed in time, the save succeeds. Each of these tests also checks the
 * folder's names, so a stray temporary file fails it. The refusal text is tested from a
 * WriteFailure built by hand.
 */
#include "common/file_writes.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;

// Spelled as UTF-8 bytes, so it has to go through pathFromText; a path made from the plain string
// would be read in the system's code page.
const std::string kBengaliName = "\xE0\xA6\xB0\xE0\xA6\xB9\xE0\xA6\xBF\xE0\xA6\xAE";  // a user name in Bengali

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNoTemporary) {
  TempFolder temp;
  fs::path file = temp.path / pathFromText(kBengaliName + ".csv");
  ASSERT_TRUE(writeFileAtomically(file, "first, longer text"));
  // Shorter than the first text, so any remainder of the old content would show.
  ASSERT_TRUE(writeFileAtomically(file, "second"));
  EXPECT_EQ(readFile(file), "second");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{pathText(file.filename())}) << "no temporary file left";
}

// Excel opens a CSV without sharing it for deletion: the file cannot be replaced until it closes.
TEST(WriteFileAtomically, AFileAnotherProgramHoldsIsLeftAsItWas) {
  TempFolder temp;
  fs::path file = temp.path / "book_with_EXP_No.csv";
  ASSERT_TRUE(writeFileAtomically(file, "old"));
  // FILE_SHARE_DELETE is left out on purpose: that is what blocks the replace.
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Takes about three seconds: the pauses 50, 100, 200, 400, 800, 800 and 800 ms add up to 3150,
  // past the 3000 limit, and the eighth try gives up.
  auto written = writeFileAtomically(file, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, WriteFailure::Step::replace);
  EXPECT_EQ(written.error().cause, WriteFailure::Cause::held);
  EXPECT_FALSE(written.error().reason.empty());
  ::CloseHandle(held);
  EXPECT_EQ(readFile(file), "old");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{pathText(file.filename())}) << "no temporary file left";
  // Succeeds with nothing changed but the closed handle, so the failed save left no obstacle of
  // its own.
  EXPECT_TRUE(writeFileAtomically(file, "new")) << "once Excel has closed it";
}

// A scanner, OneDrive or the search indexer lets go of a file after a moment: the save waits for it.
TEST(WriteFileAtomically, AFileHeldForAMomentIsReplacedOnceLetGo) {
  TempFolder temp;
  fs::path file = temp.path / "issue-job.json";
  ASSERT_TRUE(writeFileAtomically(file, "old"));
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread holder([held] {
    // Tries fall at about 0, 50, 150 and 350 ms, so the fourth should find the file free.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::CloseHandle(held);
  });
  auto written = writeFileAtomically(file, "new");
  holder.join();
  // The message is evaluated only when the check fails, which matters because error() may not be
  // called on a success.
  EXPECT_TRUE(written) << written.error().reason;
  EXPECT_EQ(readFile(file), "new");
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{"issue-job.json"}) << "no temporary file left";
}

// Wine lets root write in every folder, so the refusal itself cannot be made here: its text alone.
TEST(SaveFailureText, AFolderWindowsRefusesNamesTheFolderHowToAllowFormiqaAndTheSetting) {
  fs::path folder = pathFromText("C:\\Users\\" + kBengaliName + "\\Documents\\Formiqa\\Results");
  // The denied cause alone selects the folder text; the step, the temporary path and the reason do
  // not appear in it.
  WriteFailure refused{WriteFailure::Step::create, folder / "book.csv.tmp-1-0", "Access is denied.",
                       WriteFailure::Cause::denied};
  std::string text = saveFailureText(folder / "book.csv", refused, "FORMIQA_OUT_DIR");
  EXPECT_TRUE(text.starts_with("Windows protects " + pathText(folder) + " (Controlled folder access). ")) << text;
  EXPECT_NE(text.find("Ransomware protection \u2192 Allow an app through Controlled folder access and add Formiqa"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("set the environment variable FORMIQA_OUT_DIR to another folder")) << text;
}

}  // namespace
}  // namespace formiqa
