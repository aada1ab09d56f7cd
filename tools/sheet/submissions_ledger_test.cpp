// The submissions ledger on disk: what a later read finds, a damaged tail, and the identities rows
// are compared by.
#include "tools/sheet/submissions_ledger.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace formiqa {
namespace {

// The first two tests on this fixture write through one ledger, let its block end, then open
// another on the same path, so their assertions rest on what reached the disk and not on what the
// first object remembered. The third blocks the path to see a press fail. The last test needs no
// file: it compares the identity strings built from a row's parts, the kind of key the ledger is
// searched by.
class Ledger : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder.path / "submissions.jsonl"; }
  testing::TempFolder folder;
};

TEST_F(Ledger, ALaterReadFindsEveryPressWithItsOutcome) {
  std::string made, unseen, refused, released;
  {
    SubmissionsLedger ledger(file());
    made = *ledger.pressed("issue", "lc1|inv1", "book.xlsx", 1);
    // The same identity is pressed twice on purpose: each press gets an id of its own, and only
    // the first is given an outcome.
    unseen = *ledger.pressed("issue", "lc1|inv1", "book.xlsx", 1);
    refused = *ledger.pressed("issue", "lc2|inv2", "book.xlsx", 2);
    released = *ledger.pressed("dup", "2859|000123|2026", "dup.xlsx", 1);
    ASSERT_TRUE(ledger.made(made, "0002859-138585-2026"));
    ASSERT_TRUE(ledger.notMade(refused));
    ASSERT_TRUE(ledger.released(released));
  }
  SubmissionsLedger reread(file());
  EXPECT_TRUE(reread.readWarnings().empty());
  auto live = reread.live("issue", "lc1|inv1");
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].id, made);
  EXPECT_EQ(live[0].state, SubmissionState::made);
  EXPECT_EQ(live[0].result, "0002859-138585-2026");
  EXPECT_EQ(live[1].id, unseen);
  EXPECT_EQ(live[1].state, SubmissionState::pressed);
  EXPECT_NE(made, unseen);
  EXPECT_TRUE(reread.live("issue", "lc2|inv2").empty()) << "refused by the portal";
  EXPECT_TRUE(reread.live("dup", "2859|000123|2026").empty()) << "released by the clerk";
  EXPECT_TRUE(reread.live("dup", "lc1|inv1").empty()) << "tools keep apart";
  // Release takes the press out of live() but not out of the ledger, so it can still be found by
  // id.
  EXPECT_TRUE(reread.find(released)->released);
}

TEST_F(Ledger, ACutOffLastLineIsPassedOverWithAWarningAndTheRestKept) {
  std::string id;
  {
    SubmissionsLedger ledger(file());
    id = *ledger.pressed("issue", "lc1|inv1", "book.xlsx", 1);
  }
  // Appends a row that stops inside its second key, with no closing brace and no newline.
  std::ofstream(file(), std::ios::binary | std::ios::app) << R"({"op":"made","id":")" << id << R"(","res)";
  {
    SubmissionsLedger damaged(file());
    ASSERT_EQ(damaged.readWarnings().size(), 1u);
    EXPECT_NE(damaged.readWarnings()[0].find("cut off at the end"), std::string::npos) << damaged.readWarnings()[0];
    auto live = damaged.live("issue", "lc1|inv1");
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].state, SubmissionState::pressed) << "the cut-off outcome is not taken";
    // This write follows the unfinished row. Joined to that row's line it would be unreadable too,
    // and the press would still read as pressed below.
    ASSERT_TRUE(damaged.made(id, "0002859-138585-2026"));
  }
  SubmissionsLedger reread(file());
  // The fragment stays in the file, so one warning is still expected; two would mean the new row
  // was damaged as well.
  EXPECT_EQ(reread.readWarnings().size(), 1u) << "the next entry starts a line of its own";
  EXPECT_EQ(reread.live("issue", "lc1|inv1").at(0).state, SubmissionState::made);
}

TEST_F(Ledger, APressThatCannotBeWrittenIsRefusedWithTheReason) {
  std::filesystem::create_directory(file());  // a folder where the file should be
  SubmissionsLedger ledger(file());
  auto pressed = ledger.pressed("issue", "lc1|inv1", "book.xlsx", 1);
  ASSERT_FALSE(pressed);
  EXPECT_NE(pressed.error().find("Could not write the submissions ledger"), std::string::npos) << pressed.error();
  // A failed write must not leave the press in memory either.
  EXPECT_TRUE(ledger.live("issue", "lc1|inv1").empty());
}

TEST(SubmissionIdentity, ComparesWithoutCaseSpacesOrPunctuation) {
  struct Case {
    std::initializer_list<std::string_view> a, b;
    bool same;
  };
  const Case cases[] = {
      {{"LC-2026/001", "INV 77"}, {"lc2026001", "inv77"}, true},
      {{" lc 2026.001 ", "Inv\u00A077"}, {"LC2026001", "INV77"}, true},
      {{"LC\u20132026\u2014001", "INV77"}, {"LC2026001", "INV77"}, true},
      {{"LC2026001", "INV77"}, {"LC2026001", "INV78"}, false},
      {{"LC2026001", "INV77"}, {"LC2026002", "INV77"}, false},
      {{"LC1", "23"}, {"LC12", "3"}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(submissionIdentity(c.a) == submissionIdentity(c.b), c.same)
        << submissionIdentity(c.a) << " / " << submissionIdentity(c.b);
  // The first part has no letters or digits, and that empties the whole identity although INV77 is
  // present.
  EXPECT_EQ(submissionIdentity({" - ", "INV77"}), "") << "no contract, nothing to submit";
}

}  // namespace
}  // namespace formiqa
