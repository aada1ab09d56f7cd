// The shared sheet run, with a tool whose rows end as each case scripts them: attempts while the
// trouble may clear, the save after each row and what a failed save does to the run.
#include "tools/sheet/sheet_run.h"

#include "app/test_support.h"

#include <deque>
#include <map>
#include <set>

namespace formiqa {
namespace {

using nlohmann::json;

// The parts made here hold references to the fixture's members and capture `this`, so a run must
// have ended before the fixture goes. That is why each test waits for running().empty() before it
// looks at results. The attempt works on the maps on the run's task, under mu.
class SheetRunSkeleton : public testing::RunTest {
 protected:
  // Each row's one cell is also its identity in the ledger, through the identity part below: row 1
  // is "a" at index 0, row 3 is "c" at index 2.
  SheetRunSkeleton() {
    bridge.onPortal = false;  // the evidence of a failed row is asked for, and the page gives none
    SheetJob sheet;
    sheet.Src = "book.xlsx";
    sheet.Rows = {{"a"}, {"b"}, {"c"}};
    job = sheet;
  }

  // Each row's attempts end as scripted, in order; a row without a script is done.
  SheetRunParts parts() {
    return {
        .app = app,
        .mu = mu,
        .job = job,
        .ledger = ledger,
        .kind = "sheet",
        .startedLine = "Started from row %d",
        .openPageFirst = "Open the page first",
        .prepare = [] {},
        .pageAddress = [] { return std::string("http://127.0.0.1:4567/ords/f?p=112:3:55"); },
        .save = [this](SaveMoment) -> Result<void> {
          // Counted before the comparison, so the first save is 1 and a failingSave of 0 matches
          // none. Nothing is written to the disk here; only the ledger has a real file.
          ++saves;
          if (saves == failingSave) return std::unexpected("Could not save sheet.json: No space left on device");
          return {};
        },
        .rowsToWork =
            [](const SheetJob& job, int64_t limit) {
              // With three rows and Idx 0, a limit of 2 gives 2; with Idx 2 a limit of 3 gives 1,
              // the rows that are left.
              return std::min<int64_t>(limit, static_cast<int64_t>(job.Rows.size()) - job.Idx);
            },
        .passOver = [](const SheetRow& row) { return row.status == RowState::done; },
        .announce = [this](const SheetRow& row) { app.log("info", "row %d…", row.number); },
        .identity = [](const SheetRow& row) { return row.cells[0]; },
        .pressedMessage = "pressed",
        .attempt = [this](const SheetRow& row, SubmissionPress& press) {
          bool presses;
          // Stands when the row has no script left; the result lets a test tell which row made it,
          // "made b" for row 2.
          RowOutcome next(RowStatus::done, "", "made " + row.cells[0]);
          {
            // The lock ends with this block, before press.mark() saves the row into the job that
            // mu guards: a std::mutex must not be locked twice by one thread.
            std::lock_guard lock(mu);
            ++attempts[row.number];
            presses = pressing.contains(row.number);
            // For a row without a script this makes an empty queue, and the outcome above stays.
            // Each attempt takes one entry, so a row scripted with a single retry would be done on
            // its second attempt.
            std::deque<RowOutcome>& script = outcomes[row.number];
            if (!script.empty()) {
              next = script.front();
              script.pop_front();
            }
          }
          if (presses) {
            // Leaves before the snapshot below, so a row missing from seenWhenPressed is one whose
            // press was refused.
            if (auto marked = press.mark(); !marked) return RowOutcome(RowStatus::pending, marked.error());
            std::lock_guard lock(mu);
            // A copy of the whole job, so what the run writes after the press does not change what
            // the test sees.
            seenWhenPressed[row.number] = *job;
          }
          return next;
        },
        .logEnd = [this](const SheetRow& row, const RowOutcome& end) {
          app.log("info", "row %d ended %s", row.number, rowStateText(rowStateAfter(end.status)));
        },
        .resultFile = [this](const SheetJob& job) { return temp.path / "Results" / job.Src; },
        .afterDone = nullptr,
        .countsDoneRowsOnly = false,
        .rowGap = [] { return int64_t{1}; },
        .logFinished = [this](int64_t done) { app.log("ok", "finished, %d done", done); },
    };
  }

  SheetJob sheet() {
    std::lock_guard lock(mu);
    return *job;
  }

  std::mutex mu;
  std::optional<SheetJob> job;
  std::map<int64_t, std::deque<RowOutcome>> outcomes;  // by row number
  std::map<int64_t, int> attempts;
  std::set<int64_t> pressing;                  // rows whose attempts press the portal's button
  std::map<int64_t, SheetJob> seenWhenPressed;  // the job as it stood at the press
  // The base class is built first, so temp.path exists here. Tests open a second ledger on the
  // same file to see what reached the disk.
  SubmissionsLedger ledger{temp.path / "ledger.jsonl"};
  int saves = 0;
  int failingSave = 0;  // the save that fails, counted from 1; 0: none
};

// Row 1 uses up its three attempts, row 2 has no script and is done, and the limit of 2 keeps row
// 3 from being started.
TEST_F(SheetRunSkeleton, ARowIsAttemptedThreeTimesWhileItsTroubleMayClearThenFails) {
  outcomes[1] = {{RowStatus::retry, "busy"}, {RowStatus::retry, "busy"}, {RowStatus::retry, "still busy"}};
  ASSERT_TRUE(startSheetRun(parts(), 2, false));
  ASSERT_TRUE(testing::eventually([&] { return running().empty(); }, std::chrono::seconds(20)));

  // Attempts are keyed by row number, from 1, but the job's maps below by row index, from 0.
  EXPECT_EQ(attempts, (std::map<int64_t, int>{{1, 3}, {2, 1}}));
  SheetJob after = sheet();
  EXPECT_EQ(after.St, (RowStates{{0, RowState::failed}, {1, RowState::done}}));
  EXPECT_EQ(after.Msg, (RowTexts{{0, "still busy"}, {1, ""}}));
  EXPECT_EQ(after.Res, (RowTexts{{1, "made b"}}));
  EXPECT_EQ(after.Idx, 2) << "the row limit of 2 counts the failed row too";
  // The two retries in between cost no save of their own.
  EXPECT_EQ(saves, 3) << "after each row, and once more as the run ends";
  // Three attempts give two "retrying" lines, as the last one goes straight to the row's end. The
  // closing line counts 1 because it tells the done rows, not the rows worked.
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "info Started from row 1",
                          "info row 1…",
                          "warn Row 1: busy — retrying",
                          "warn Row 1: busy — retrying",
                          "info row 1 ended failed",
                          "warn Row 1: the page could not be kept for a later look",
                          "info row 2…",
                          "info row 2 ended done",
                          "ok finished, 1 done",
                      }));
}

// Save 1 follows row 1 and save 2 follows row 2, so the run stops with row 2 worked but unsaved,
// and row 3 is never attempted.
TEST_F(SheetRunSkeleton, AJobThatCannotBeSavedStopsTheRunAtThatRow) {
  failingSave = 2;
  ASSERT_TRUE(startSheetRun(parts(), 3, false));
  ASSERT_TRUE(testing::eventually([&] { return running().empty(); }, std::chrono::seconds(10)));

  EXPECT_EQ(attempts, (std::map<int64_t, int>{{1, 1}, {2, 1}}));
  EXPECT_EQ(sheet().Idx, 1) << "the run goes on from the unsaved row";
  EXPECT_EQ(saves, 2) << "no save as the run ends";
  EXPECT_EQ(logged().back(),
            "error Could not save sheet.json: No space left on device — the run stopped; make room on the disk, "
            "then press Start to continue");
}

// The three rows press alike but end differently: done, refused, and with trouble that would be
// retried had nothing been pressed.
TEST_F(SheetRunSkeleton, APressIsInTheLedgerAndTheSavedJobBeforeItHappensAndItsOutcomeAfter) {
  pressing = {1, 2, 3};
  outcomes[2] = {{RowStatus::failed, "refused by the portal"}};
  outcomes[3] = {{RowStatus::retry, "page changed after the press"}};
  ASSERT_TRUE(startSheetRun(parts(), 3, false));
  ASSERT_TRUE(testing::eventually([&] { return running().empty(); }, std::chrono::seconds(20)));

  SheetJob atPress = seenWhenPressed.at(1);
  // The snapshot was taken right after mark() succeeded, so it shows the row before its outcome
  // was known.
  EXPECT_EQ(SheetJob::at(atPress.St, 0), RowState::unverified);
  EXPECT_EQ(SheetJob::at(atPress.Msg, 0), "pressed");
  EXPECT_FALSE(SheetJob::at(atPress.Sub, 0).empty());

  SheetJob after = sheet();
  // Row 3's retry becomes unverified instead of failed, since the portal may already have made its
  // record.
  EXPECT_EQ(after.St, (RowStates{{0, RowState::done}, {1, RowState::failed}, {2, RowState::unverified}}));
  EXPECT_EQ(attempts[3], 1) << "a pressed row is never attempted again";

  // Read anew from the file, so these checks cover the written entries and not the first ledger's
  // memory.
  SubmissionsLedger reread(temp.path / "ledger.jsonl");
  auto made = reread.live("sheet", "a");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].state, SubmissionState::made);
  EXPECT_EQ(made[0].result, "made a");
  EXPECT_EQ(made[0].id, SheetJob::at(after.Sub, 0));
  EXPECT_TRUE(reread.live("sheet", "b").empty()) << "refused by the portal";
  auto unseen = reread.live("sheet", "c");
  ASSERT_EQ(unseen.size(), 1u);
  // No outcome was recorded for row 3, so its press stays live and still counts against the row.
  EXPECT_EQ(unseen[0].state, SubmissionState::pressed);
}

// The first save of this run is the one inside mark(), so failing it tests the step between the
// ledger entry and the button.
TEST_F(SheetRunSkeleton, ARowWhosePressCannotBeSavedIsNotPressedAndNotInTheLedger) {
  pressing = {1};
  failingSave = 1;
  ASSERT_TRUE(startSheetRun(parts(), 1, false));
  ASSERT_TRUE(testing::eventually([&] { return running().empty(); }, std::chrono::seconds(10)));

  EXPECT_FALSE(seenWhenPressed.contains(1));
  EXPECT_EQ(SheetJob::at(sheet().St, 0), RowState::pending);
  // live() leaves out presses recorded as not made, so this holds whether the press was never
  // written or was taken back by a later entry.
  EXPECT_TRUE(SubmissionsLedger(temp.path / "ledger.jsonl").live("sheet", "a").empty());
}

}  // namespace
}  // namespace formiqa
