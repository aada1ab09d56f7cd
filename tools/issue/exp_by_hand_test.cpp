// issueRecordExp: an unverified row becomes done with the EXP number the clerk found on the portal,
// in the job, the result file and the submissions ledger; what it refuses leaves all three as they were.
#include "tools/issue/exp_by_hand.h"

#include "tools/issue/issue_run_fixture.h"

#include <algorithm>
#include <fstream>

namespace formiqa {
namespace {

using nlohmann::json;
using testing::IssueRun;
using testing::kEarlierExp;
namespace fs = std::filesystem;

class RecordByHand : public IssueRun {
 protected:
  // What a run's Create leaves when its outcome is not seen: the press in the ledger, the row unverified.
  void pressedUnseen(int64_t row) {
    std::lock_guard lock(issue.mu);
    auto id = issue.ledger.pressed("issue", issueIdentity(issue.cfg, issue.job->Rows[row]), issue.job->Src, row + 1);
    ASSERT_TRUE(id);
    issue.job->St[row] = RowState::unverified;
    issue.job->Sub[row] = *id;
  }
  Result<json> record(int64_t row, const std::string& exp) {
    return app.call("issueRecordExp", {{"i", row}, {"exp", exp}});
  }
  std::string ledgerText() { return testing::readFile(dataDir() / kLedgerFile); }
  // The entries appended to the ledger since it read `before`.
  int64_t entriesSince(const std::string& before) {
    std::string now = ledgerText();
    return std::count(now.begin() + static_cast<std::ptrdiff_t>(before.size()), now.end(), '\n');
  }
  std::vector<std::string> csvLines() {
    std::ifstream in(outDir() / "Results" / "book_with_EXP_No.csv", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(RecordByHand, AnUnverifiedRowOfARunBecomesDoneInTheJobTheResultFileAndTheLedger) {
  page.textAfterCreate = kEarlierExp;  // Create pressed, no number seen
  loadJob(2);
  ASSERT_TRUE(run("issueStart", {{"count", 1}}));
  ASSERT_EQ(SheetJob::at(job().St, 0), RowState::unverified);
  std::string press = SheetJob::at(job().Sub, 0);

  // The panel's check before it asks the clerk: the number as it will be recorded, nothing changed.
  std::string ledgerBefore = ledgerText();
  auto checked = app.call("issueRecordExp", {{"i", 0}, {"exp", " EXP No 0002859/000777/2026 "}, {"check", true}});
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, (json{{"exp", "0002859-000777-2026"}}));
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::unverified);
  EXPECT_EQ(entriesSince(ledgerBefore), 0);

  auto recorded = record(0, " EXP No 0002859/000777/2026 ");
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_EQ(*recorded, (json{{"exp", "0002859-000777-2026"}}));
  SheetJob saved = *loadSavedIssueJob();
  EXPECT_EQ(SheetJob::at(saved.St, 0), RowState::done);
  EXPECT_EQ(SheetJob::at(saved.Res, 0), "0002859-000777-2026");
  EXPECT_EQ(SheetJob::at(saved.Msg, 0), "EXP No recorded by hand, as found on the portal");
  EXPECT_EQ(SheetJob::at(saved.Sub, 0), press);
  EXPECT_EQ(logged().back(), "ok ✔ Row 1 → EXP No 0002859-000777-2026, recorded by hand");
  auto lines = csvLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with(",0002859-000777-2026,Done\r")) << lines[1];

  // The ledger's word, as a later start reads it: the press made, by the clerk's account.
  std::string entries = ledgerText();
  json last = json::parse(entries.substr(entries.rfind('\n', entries.size() - 2) + 1));
  EXPECT_EQ(last["op"], "made");
  EXPECT_EQ(last["id"], press);
  EXPECT_EQ(last["by"], "clerk");
  SubmissionsLedger reread(dataDir() / kLedgerFile);
  auto submission = reread.find(press);
  ASSERT_TRUE(submission);
  EXPECT_EQ(submission->state, SubmissionState::made);
  EXPECT_EQ(submission->result, "0002859-000777-2026");

  // The same sheet loaded again knows the row: done with its number, never created again.
  json sheet = json::array({json::array({"Sl", "Buyer", "Contract"})});  // the heading row
  for (const auto& cells : job().Rows) sheet.push_back(cells);
  ASSERT_TRUE(app.call("loadRows", {{"rows", sheet}, {"src", "book.xlsx"}}));
  EXPECT_EQ(SheetJob::at(job().St, 0), RowState::done);
  EXPECT_EQ(SheetJob::at(job().Res, 0), "0002859-000777-2026");
  ASSERT_TRUE(run("issueStart", {{"count", 1}}));
  EXPECT_EQ(page.creates, 2) << "only row 2 is created";
}

TEST_F(RecordByHand, TheFormsOfAnExpNumberTheBoxTakesAndRefuses) {
  const std::string badNumber = "is not an EXP No: type its 18 digits, or its AD code, serial and year (0101-000002-2025)";
  struct Case {
    const char* typed;
    const char* recorded;  // empty: refused with `refusal`
    std::string refusal = "";
  } cases[] = {
      {"000001010000022025", "000001010000022025"},
      {"0101-000003-2025", "0101-000003-2025"},
      {"0101 000004 2025", "0101-000004-2025"},
      {"0101/000005/2025", "0101-000005-2025"},
      {"101 / 6 / 2025", "101-6-2025"},
      {"EXP No: 0101-000007-2025", "0101-000007-2025"},
      {"", "", "Type the EXP No as the portal shows it"},
      {"   ", "", "Type the EXP No as the portal shows it"},
      {"created", "", "“created” " + badNumber},
      {"0101-000008", "", "“0101-000008” " + badNumber},                    // no year
      {"0101-000008-1999", "", "“0101-000008-1999” " + badNumber},          // not a year of EXPs
      {"123456789-8-2025", "", "“123456789-8-2025” " + badNumber},          // an AD code past 8 digits
      {"0101-1234567-2025", "", "“0101-1234567-2025” " + badNumber},        // a serial past 6 digits
      {"0101-000008-2025-7", "", "“0101-000008-2025-7” " + badNumber},      // digits beyond the number
      {"2 0101-000008-2025", "", "“2 0101-000008-2025” " + badNumber},
      {"0101-000008-2025 0101-000009-2025", "", "“0101-000008-2025 0101-000009-2025” " + badNumber},
      {"0000-000008-2025", "", "“0000-000008-2025” " + badNumber},          // AD code zero
      {"000001010000000025", "", "“000001010000000025” " + badNumber},      // no year in its place
      {"0000 0101 0000 0820 25", "", "“0000 0101 0000 0820 25” " + badNumber},
  };
  loadJob(std::size(cases));
  for (int64_t row = 0; row < static_cast<int64_t>(std::size(cases)); ++row) pressedUnseen(row);
  std::string ledgerBefore = ledgerText();
  for (int64_t row = 0; row < static_cast<int64_t>(std::size(cases)); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.typed);
    auto answer = record(row, c.typed);
    if (*c.recorded) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(SheetJob::at(job().Res, row), c.recorded);
      EXPECT_EQ(SheetJob::at(job().St, row), RowState::done);
      continue;
    }
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.refusal);
    EXPECT_EQ(SheetJob::at(job().St, row), RowState::unverified);
    EXPECT_EQ(SheetJob::at(job().Res, row), "");
  }
  EXPECT_EQ(entriesSince(ledgerBefore), 6) << "one entry per number taken, none for a refusal";
}

TEST_F(RecordByHand, RowsThatAreNotUnverifiedAndNumbersOfAnotherRowAreRefused) {
  loadJob(4);
  pressedUnseen(1);
  pressedUnseen(2);
  {
    std::lock_guard lock(issue.mu);
    issue.job->St[0] = RowState::done;
    issue.job->Res[0] = "0002859-000123-2026";
    issue.job->St[3] = RowState::failed;
  }
  std::string ledgerBefore = ledgerText();
  EXPECT_EQ(record(0, "0002859-000124-2026").error(), "Row 1 is not waiting for a check on the portal");
  EXPECT_EQ(record(3, "0002859-000124-2026").error(), "Row 4 is not waiting for a check on the portal");
  EXPECT_EQ(record(4, "0002859-000124-2026").error(), "Row not found");
  // The same EXP, written another way, is another row's.
  EXPECT_EQ(record(1, "000028590001232026").error(), "EXP No 000028590001232026 is recorded for row 1 already");
  ASSERT_TRUE(record(1, "2859 124 2026"));
  EXPECT_EQ(record(2, "0002859-000124-2026").error(), "EXP No 0002859-000124-2026 is recorded for row 2 already");
  {
    auto host = app.lockState();
    host->running = "issue";
  }
  EXPECT_EQ(record(2, "0002859-000125-2026").error(), "A job is running");
  {
    auto host = app.lockState();
    host->running = "dl";  // another tool's run leaves the rows to the clerk
  }
  EXPECT_TRUE(record(2, "0002859-000125-2026"));
  EXPECT_EQ(entriesSince(ledgerBefore), 2);
  {
    auto host = app.lockState();
    host->running.clear();
  }
  EXPECT_EQ(record(2, "0002859-000126-2026").error(), "Row 3 is not waiting for a check on the portal");
}

// A job saved before rows kept their press has an unverified row without one: the ledger gets the
// press and its outcome, so a later load of the sheet knows the row.
TEST_F(RecordByHand, AnUnverifiedRowWithoutAPressInTheLedgerGetsOne) {
  loadJob(1);
  {
    std::lock_guard lock(issue.mu);
    issue.job->St[0] = RowState::unverified;
  }
  ASSERT_TRUE(record(0, "0002859-000130-2026"));
  std::string press = SheetJob::at(job().Sub, 0);
  ASSERT_FALSE(press.empty());
  SubmissionsLedger reread(dataDir() / kLedgerFile);
  std::string identity;
  {
    std::lock_guard lock(issue.mu);
    identity = issueIdentity(issue.cfg, issue.job->Rows[0]);
  }
  auto live = reread.live("issue", identity);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].id, press);
  EXPECT_EQ(live[0].state, SubmissionState::made);
  EXPECT_EQ(live[0].result, "0002859-000130-2026");
}

}  // namespace
}  // namespace formiqa
