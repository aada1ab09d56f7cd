/*
 * Checks saves that compete for one file, the wording of a failed save and the clean-up of
 * temporary files. The save and clean-up tests use real files in a TempFolder and compare the
 * folder's full list of names, so a file wrongly left and one wrongly removed both show. The
 * wording test builds its WriteFailure by hand and needs no disk.
 */
#include "common/file_writes.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;

// Two savers of one file at once: each save goes whole through a temporary file of its own.
TEST(WriteFileAtomically, SavesOfOneFileAtOnceNeverMix) {
  TempFolder temp;
  fs::path file = temp.path / "list.dat";
  // Different letters and lengths make a mix visible: a shorter save written over a longer one
  // would leave a tail of the other letter.
  std::vector<std::string> contents = {std::string(300000, 'a'), std::string(200000, 'b')};
  std::vector<std::thread> savers;
  for (const std::string& content : contents)
    savers.emplace_back([&file, &content] {
      // A failed ASSERT in here returns from this thread's lambda only, so both threads are still
      // joined.
      for (int i = 0; i < 30; ++i) ASSERT_TRUE(writeFileAtomically(file, content));
    });
  for (auto& saver : savers) saver.join();
  std::string last = readFile(file);
  EXPECT_TRUE(last == contents[0] || last == contents[1]) << "a mixed file of " << last.size() << " bytes";
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{"list.dat"}) << "no temporary file left";
}

TEST(SaveFailureText, AHeldFileIsSaidToBeOpenElsewhereAndAnyOtherFailureGivesTheSystemsReason) {
  fs::path file = fs::path("out") / "issue-job.json";
  struct Case {
    WriteFailure::Cause cause;
    std::string want;
  } cases[] = {
      {WriteFailure::Cause::held, "Could not save " + pathText(file) + ": another program has it open"},
      {WriteFailure::Cause::other, "Could not save " + pathText(file) + ": No space left on device"},
  };
  for (const Case& c : cases) {
    // Both cases carry the same reason, which shows that a held file's text leaves it out.
    WriteFailure failure{WriteFailure::Step::replace, fs::path("out") / "tmp", "No space left on device", c.cause};
    EXPECT_EQ(saveFailureText(file, failure, "FORMIQA_DATA_DIR"), c.want);
  }
}

TEST(RemoveSaveLeftovers, RemovesOnlyTheTemporaryFilesOfFormiqasOwnKindsOfFile) {
  TempFolder temp;
  fs::path folder = temp.path / "PDF";
  fs::create_directories(folder / "kept.pdf.tmp-Ab3dE9");  // a folder, whatever its name
  std::vector<std::string> leftovers = {"issue-job.json.tmp-Ab3dE9", "EXP_138585_2026_INV 7.pdf.tmp-x1Y2z3",
                                        "portal-accounts.dat.tmp-4711-12", "book_with_EXP_No.csv.tmp",
                                        "book_with_EXP_No_row2.png.tmp-000000"};
  // Near misses: endings outside the list, finished files, four or seven characters where six are
  // needed, a process number without its count, and text after ".tmp".
  std::vector<std::string> others = {"notes.tmp", "report.doc.tmp-Ab3dE9", "issue-job.json", "EXP_1.pdf",
                                     "issue-job.json.tmp-Ab3d", "issue-job.json.tmp-Ab3dE9x", "list.csv.tmp-12-",
                                     "list.csv.tmp.bak"};
  for (const auto& names : {leftovers, others})
    for (const std::string& name : names) std::ofstream(folder / pathFromText(name)) << "x";

  EXPECT_EQ(removeSaveLeftovers(folder), static_cast<int>(leftovers.size()));
  std::vector<std::string> kept = others;
  // Its name matches the pattern, but it is a folder and so must stay.
  kept.push_back("kept.pdf.tmp-Ab3dE9");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(testing::namesIn(folder), kept);
  // A missing folder counts as nothing to remove, not as an error.
  EXPECT_EQ(removeSaveLeftovers(temp.path / "missing"), 0);
}

}  // namespace
}  // namespace formiqa
