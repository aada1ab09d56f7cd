// The result files' names and the result CSV's status texts, as both sheet tools use them.
#include "tools/sheet/job_files.h"

#include "app/environment.h"
#include "app/files.h"
#include "app/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace formiqa {
namespace {

// The suffix carries the extension, so the source's own extension has to go before it is added.
constexpr std::string_view kIssue = "_with_EXP_No.csv";

// Gives each row another state, except rows 1 and 2: both failed, and only row 2 has a message, so
// they show that the colon and the text come only with a message.
TEST(StatusColumn, TextsOfTheResultFile) {
  SheetJob job;
  job.St = {{0, RowState::done},       {1, RowState::failed},  {2, RowState::failed}, {3, RowState::unverified},
            {4, RowState::pending},    {5, RowState::running}, {6, RowState::none},   {7, RowState::held}};
  // Row 0 is done and its message must not show; only the failed and the held row put theirs after
  // the status word.
  job.Msg = {{2, "No EXP No after Create: boom"}, {0, "ignored"}, {7, "repeats row 2"}};
  EXPECT_EQ(statusColumn(job), (RowTexts{{0, "Done"}, {1, "Failed"}, {2, "Failed: No EXP No after Create: boom"},
                                         {3, "Check portal"}, {4, "pending"}, {5, "running"}, {6, ""},
                                         {7, "Held: repeats row 2"}}));
}

TEST(ResultCSVPath, NamedAfterTheSourceWithoutItsExtension) {
  testing::TempDataDir temp;
  // Fixes the output folder, so the whole expected path can be compared and not just the file
  // name.
  setEnvironmentVariable("FORMIQA_OUT_DIR", (temp.path / "out").string());
  // Only a last extension is dropped: "my.book.v2.csv" keeps ".v2", and in "a.b/c" the dot stands
  // before the slash, so nothing is cut. A name with nothing left, empty or blank, becomes "EXP".
  struct Case {
    const char* src;
    const char* name;
  } cases[] = {
      {"book.xlsx", "book_with_EXP_No.csv"},
      {"my.book.v2.csv", "my.book.v2_with_EXP_No.csv"},
      {"Pasted data", "Pasted data_with_EXP_No.csv"},
      {"a.b/c", "a.b_c_with_EXP_No.csv"},
      {"dir\\x.y\\z", "dir_x.y_z_with_EXP_No.csv"},
      {"q: a?.xlsx", "q_ a__with_EXP_No.csv"},
      {"", "EXP_with_EXP_No.csv"},
      {"   .xlsx", "EXP_with_EXP_No.csv"},
      {"../../up.csv", ".._.._up_with_EXP_No.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(resultCSVPath(c.src, kIssue), temp.path / "out" / "Results" / c.name) << c.src;
  // The variable belongs to the whole process and would otherwise outlast this test.
  unsetEnvironmentVariable("FORMIQA_OUT_DIR");
}

TEST(ResultFileName, AFreeNameIsKeptAPastedOrTakenOneGetsTheTime) {
  testing::TempDataDir temp;
  std::filesystem::path results = outDir() / "Results";
  std::filesystem::create_directories(results);
  // These files decide the names below. "taken" exists plain, with the time and with "(2)", so the
  // same second leads to "(3)". "kept" exists only as .xlsx, and that alone makes the .csv name
  // count as taken.
  for (const char* name : {"taken_with_EXP_No.csv", "Pasted data 2026-12-17 14-05-09_with_EXP_No.csv",
                           "taken 2026-12-17 14-05-09_with_EXP_No.csv", "taken 2026-12-17 14-05-09 (2)_with_EXP_No.csv",
                           "kept_DUP_Result.xlsx"})
    std::ofstream(results / name) << "earlier job";
  // The stamp's colons become hyphens, as a file name needs. A pasted source gets the time even
  // where its plain name is free; a file's name gets it only when taken, and a name taken under
  // one suffix is still free under another.
  struct Case {
    const char* src;
    bool pasted;
    const char* stamp;
    std::string_view suffix;
    const char* name;
  } cases[] = {
      {"book.xlsx", false, "2026-12-17 14:05:09", kIssue, "book_with_EXP_No.csv"},
      {"q: a?.xlsx", false, "2026-12-17 14:05:09", kIssue, "q_ a__with_EXP_No.csv"},
      {"Pasted data", true, "2026-12-18 09:00:00", kIssue, "Pasted data 2026-12-18 09-00-00_with_EXP_No.csv"},
      {"Pasted data", true, "2026-12-17 14:05:09", kIssue,
       "Pasted data 2026-12-17 14-05-09 (2)_with_EXP_No.csv"},
      {"taken.xlsx", false, "2026-12-17 14:05:10", kIssue, "taken 2026-12-17 14-05-10_with_EXP_No.csv"},
      {"taken.xlsx", false, "2026-12-17 14:05:09", kIssue, "taken 2026-12-17 14-05-09 (3)_with_EXP_No.csv"},
      {"taken.xlsx", false, "2026-12-17 14:05:09", "_DUP_Result.csv", "taken_DUP_Result.csv"},
      {"kept.xlsx", false, "2026-12-17 14:05:09", "_DUP_Result.csv", "kept 2026-12-17 14-05-09_DUP_Result.csv"},
      {"Pasted DUP data", true, "2026-12-17 14:05:09", "_DUP_Result.csv",
       "Pasted DUP data 2026-12-17 14-05-09_DUP_Result.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(newResultFile(c.src, c.suffix, c.pasted, c.stamp), c.name) << c.src;
}

// Without a name of its own the job falls back to the source's name, and the suffix then tells the
// two tools' files apart; once ResultFile is set, the suffix no longer matters.
TEST(ResultFileName, AJobsOwnNameWinsAndAJobWithoutOneKeepsTheSourcesName) {
  testing::TempDataDir temp;
  std::filesystem::path results = outDir() / "Results";
  SheetJob job;
  job.Src = "book.xlsx";
  EXPECT_EQ(jobResultPath(job, kIssue), results / "book_with_EXP_No.csv");
  EXPECT_EQ(jobResultPath(job, "_DUP_Result.csv"), results / "book_DUP_Result.csv");
  job.ResultFile = "book 2026-12-17 14-05-09_with_EXP_No.csv";
  EXPECT_EQ(jobResultPath(job, kIssue), results / job.ResultFile);
  // A damaged job file cannot send the results out of their folder.
  for (const char* name : {"../up.csv", "..", "a/b.csv", "a\\b.csv", "c:x.csv"}) {
    // Each name holds a slash, a backslash or a colon, or is the parent folder itself; the path is
    // then the one made from Src, as if ResultFile were empty.
    job.ResultFile = name;
    EXPECT_EQ(jobResultPath(job, kIssue), results / "book_with_EXP_No.csv") << name;
  }
}

}  // namespace
}  // namespace formiqa
