// The snapshot member `dup`: its rows and counts, and its text, built directly for speed, against
// the JSON tree it must equal.
#include "tools/duplicate/dup_snapshot.h"

#include "app/test_support.h"
#include "common/awkward_texts.h"
#include "tools/duplicate/dup_tool.h"

namespace formiqa {
namespace {

using nlohmann::json;

// Headings from which a row's key can be built, for the tests that need keys.
const std::vector<std::string> kKeyHeader = {"ADSCODE", "EXP Serial", "EXP Year", "EXP NO"};

class DupSnapshot : public ::testing::Test {
 protected:
  void setJob(std::optional<SheetJob> job) {
    std::lock_guard lock(dup.mu);
    dup.job = std::move(job);
  }
  json state() {
    std::lock_guard lock(dup.mu);
    return dupStateLocked(dup);
  }
  // Text and tree of the member; the caller holds the part's `mu`.
  void expectSameLocked(const std::string& what) {
    // Takes no lock itself, because the tests already hold `mu` and locking it again from the same
    // thread is not allowed.
    EXPECT_EQ(dupStateTextLocked(dup), scriptJSON(dupStateLocked(dup))) << what;
  }

  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
  DupTool& dup = app.install<DupTool>(app.install<SubmissionsLedger>());
};

// Of three rows one failed, one is done and the last has no entry at all, so `done` must be 1. The
// key of cells "1", "1", "2024" comes out as 1-000001-2024, its serial padded to six digits.
TEST_F(DupSnapshot, CountsDoneRowsInBothForms) {
  EXPECT_EQ(state(), json(nullptr));
  setJob(SheetJob{.Src = "book.xlsx",
                  .Head = std::vector<std::string>{"ADSCODE", "EXP Serial", "EXP Year"},
                  .Rows = {{"1", "1", "2024"}, {"1", "2", "2024"}, {"1", "3", "2024"}},
                  .Opt = std::map<std::string, bool>{{"pdf", true}}});
  json member;
  {
    // The lock ends with this block, before the app's whole snapshot is taken and compared with
    // the member built here.
    std::lock_guard lock(dup.mu);
    dup.job->St = {{0, RowState::failed}, {1, RowState::done}};
    dup.job->Msg = {{0, "Session expired"}};
    dup.job->Idx = 2;
    member = dupStateLocked(dup);
  }
  EXPECT_EQ(member["done"], 1);
  EXPECT_EQ(member["idx"], 2);
  EXPECT_EQ(member["rows"][0], (json{{"key", "1-000001-2024"}, {"st", "failed"}, {"msg", "Session expired"}}));
  EXPECT_EQ(testing::snapshot(app)["dup"], member);
}

TEST_F(DupSnapshot, AwkwardTextsComeOutAsTheTreeWritesThem) {
  std::lock_guard lock(dup.mu);
  // One small job per text, so that a difference names the text that caused it.
  for (const std::string& t : testing::awkwardTexts()) {
    // The text is put wherever free text can reach the output: the source name, the key columns of
    // the second row and both messages.
    dup.job = SheetJob{.Src = t,
                       .Head = kKeyHeader,
                       .Rows = {{"0123", "45", "2024", t}, {t, t, t, "0002859-138585-2026 " + t}},
                       .Idx = 1,
                       .St = {{0, RowState::unverified}, {1, RowState::done}},
                       .Msg = {{0, "msg " + t}, {1, t}}};
    // The label is written in ASCII with invalid bytes replaced, because dump would otherwise
    // throw on text that is not valid UTF-8.
    expectSameLocked(json(t).dump(-1, ' ', true, json::error_handler_t::replace));
  }
}

// Covers jobs whose parts do not line up: no job, no rows, no header, rows shorter than the
// header, and entries for rows that do not exist.
TEST_F(DupSnapshot, SparseMapsShortRowsAndMissingHeadersComeOutAsTheTreeWritesThem) {
  std::lock_guard lock(dup.mu);
  expectSameLocked("no job");
  // In the case with entries off the rows, the states at -1 and 9 and the message at 4 lie outside
  // rows 0 to 3, so both forms should count two done rows, 1 and 3, and leave "past" out.
  struct Case {
    const char* name;
    SheetJob job;
  } cases[] = {
      {"no rows", SheetJob{.Head = kKeyHeader}},
      {"no header: every key empty", SheetJob{.Rows = {{"1", "2", "2024"}, {}}}},
      {"short rows and rows without a key", SheetJob{.Head = kKeyHeader, .Rows = {{"1"}, {}, {"", "", "", "x"}}}},
      {"entries off the rows and on a few of them",
       SheetJob{.Src = "Pasted data",
                .Head = kKeyHeader,
                .Rows = {{"1", "1", "2024"}, {"1", "2", "2024"}, {"1", "3", "2024"}, {"1", "4", "2024"}},
                .Idx = 3,
                .St = {{-1, RowState::done}, {1, RowState::done}, {3, RowState::done}, {9, RowState::done}},
                .Msg = {{0, ""}, {2, "why"}, {4, "past"}}}},
      {"a negative current row", SheetJob{.Head = kKeyHeader, .Rows = {{"1", "2", "2024"}}, .Idx = -4}},
  };
  // Each case replaces the whole job, so nothing carries over from the one before, and its name
  // labels a failure.
  for (const Case& c : cases) {
    dup.job = c.job;
    expectSameLocked(c.name);
  }
}

}  // namespace
}  // namespace formiqa
