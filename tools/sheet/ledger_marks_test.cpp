// Rows loaded again take the ledger's word: made rows are done, unseen presses unverified, repeats
// held, and rows that already hold a submission or a result keep it.
#include "tools/sheet/ledger_marks.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

const LedgerWords kWords = {.tool = "issue", .made = "made %s: %s", .pressed = "pressed %s", .repeatOfRow = "as row %d"};

class LedgerMarks : public ::testing::Test {
 protected:
  // A press of `identity` and, unless empty, what it made.
  std::string press(const std::string& identity, const std::string& result = "", bool refused = false) {
    std::string id = *ledger.pressed("issue", identity, "book.xlsx", 1);
    if (!result.empty()) EXPECT_TRUE(ledger.made(id, result));
    if (refused) EXPECT_TRUE(ledger.notMade(id));
    return id;
  }
  static SheetJob jobOf(std::vector<std::string> identities) {
    SheetJob job;
    for (std::string& identity : identities) job.Rows.push_back({identity});
    return job;
  }
  int64_t mark(SheetJob& job, bool holdRepeats) {
    return markFromLedger(job, ledger, kWords, [](const std::vector<std::string>& row) { return row[0]; },
                          holdRepeats);
  }

  testing::TempFolder folder;
  SubmissionsLedger ledger{folder.path / "submissions.jsonl"};
};

TEST_F(LedgerMarks, RowsLoadedAgainAreDoneUnverifiedOrHeldAsTheLedgerSays) {
  press("a", "EXP-1");
  std::string unseen = press("b");
  press("c", "", true);
  SheetJob job = jobOf({"a", "b", "c", "a", "", "d", "d"});
  EXPECT_EQ(mark(job, true), 4);

  EXPECT_EQ(job.St, (RowStates{{0, RowState::done}, {1, RowState::unverified}, {3, RowState::held}, {6, RowState::held}}));
  EXPECT_EQ(job.Res, (RowTexts{{0, "EXP-1"}}));
  EXPECT_EQ(SheetJob::at(job.Msg, 1).substr(0, 8), "pressed ");
  EXPECT_EQ(SheetJob::at(job.Msg, 3), "as row 1");
  EXPECT_EQ(SheetJob::at(job.Msg, 6), "as row 6");
  EXPECT_EQ(SheetJob::at(job.Sub, 1), unseen) << "a release of the row names its press";
}

TEST_F(LedgerMarks, EachRowOfAnIdentityTakesItsOwnSubmission) {
  press("a", "EXP-1");
  press("a", "EXP-2");  // made again at the clerk's word
  SheetJob job = jobOf({"a", "a", "a"});
  mark(job, true);
  EXPECT_EQ(job.Res, (RowTexts{{0, "EXP-1"}, {1, "EXP-2"}}));
  EXPECT_EQ(SheetJob::at(job.St, 2), RowState::held);
}

TEST_F(LedgerMarks, AReloadedResultKeepsItsRowAndTakesUpTheSubmissionThatMadeIt) {
  press("a", "EXP-1");
  press("a");
  SheetJob job = jobOf({"a", "a"});
  job.Res[1] = "EXP-1";  // the result file's EXP No column
  job.St[1] = RowState::done;
  mark(job, true);
  EXPECT_EQ(job.Res, (RowTexts{{1, "EXP-1"}}));
  EXPECT_EQ(SheetJob::at(job.St, 0), RowState::unverified) << "the unseen press is the other row's";
}

TEST_F(LedgerMarks, ARestoredJobTakesTheOutcomeItMissedAndKeepsTheClerksMarks) {
  std::string id = press("a");
  press("b", "EXP-9");
  SheetJob job = jobOf({"a", "b", "b", "c"});
  job.St = {{0, RowState::unverified}, {2, RowState::held}};
  job.Sub[0] = id;
  ASSERT_TRUE(ledger.made(id, "EXP-5"));  // the run was cut off before it saved the outcome

  mark(job, false);
  EXPECT_EQ(job.St, (RowStates{{0, RowState::done}, {1, RowState::done}, {2, RowState::held}}));
  EXPECT_EQ(job.Res, (RowTexts{{0, "EXP-5"}, {1, "EXP-9"}}));
}

TEST_F(LedgerMarks, AReleasedPressNoLongerMarksItsRow) {
  std::string id = press("a");
  ASSERT_TRUE(ledger.released(id));
  SheetJob job = jobOf({"a"});
  EXPECT_EQ(mark(job, true), 0);
  EXPECT_TRUE(job.St.empty());
}

}  // namespace
}  // namespace formiqa
