// issueToDl: the EXP numbers recorded by the EXP Issue tool join the download list.
#include "tools/download/dl_list.h"

#include "tools/download/download_test_support.h"
#include "tools/sheet/sheet_job.h"

namespace formiqa {
namespace {

using nlohmann::json;
using testing::RecordingBridge;
using testing::TempDataDir;

std::vector<std::string> cells(const std::string& invoice) {
  std::vector<std::string> row(10, "x");
  row[9] = invoice;
  return row;
}

class IssueToDl : public ::testing::Test {
 protected:
  void load(SheetJob job) {
    std::lock_guard lock(download.issue.mu);
    download.issue.job = std::move(job);
  }
  std::vector<DlRow> rows() {
    std::lock_guard lock(download.mu);
    return download.dl;
  }
  std::string tool() {
    std::lock_guard lock(app.mu);
    return app.tool;
  }
  std::string listFile() { return testing::readFile(temp.data() / kDlListFile); }

  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, "<html></html>"};
  DownloadTool& download = testing::installDownloadTool(app);
};

TEST_F(IssueToDl, AppendsEachNewExpOnceWithItsInvoiceNumber) {
  ASSERT_TRUE(app.call("dlSet", {{"text", "2859;138587;2026;OLD"}}));
  SheetJob job;
  job.Rows = {cells(" INV-1 "), cells("INV-2"), cells("INV-3"), {"short", "row"}, cells("INV-5"), cells("INV-6")};
  job.Res = {{0, "0002859-138585-2026"},  // new
             {1, ""},                     // not created
             {2, "EXP 12/2026"},          // does not split
             {3, "000028591385862026"},   // new, no invoice cell
             {4, "2859/138585/2026"},     // the same EXP as row 0
             {5, "0002859-138587-2026"}}; // already in the list
  job.Pdf = {{0, "EXP_138585_2026_INV-1.pdf"}, {3, "Failed: HTTP 500"}};
  load(job);

  auto answer = app.call("issueToDl", json::object());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json::parse(R"({"added":2,"skip":1})"));
  std::vector<DlRow> want = {{"2859", "138587", "2026", "OLD", "pending", ""},
                             {"2859", "138585", "2026", "INV-1", "pending", "", "EXP_138585_2026_INV-1.pdf"},
                             {"2859", "138586", "2026", "", "pending", ""}};  // a failure text is no file
  EXPECT_EQ(rows(), want);
  EXPECT_EQ(tool(), "dl");
  json saved = json::parse(listFile());
  EXPECT_EQ(dlRowsFromJSON(saved), want);

  // Nothing new the second time; the number that does not split is counted again.
  answer = app.call("issueToDl", json::object());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json::parse(R"({"added":0,"skip":1})"));
  EXPECT_EQ(rows(), want);
}

TEST_F(IssueToDl, NothingNewFailsButStillSwitchesToolAndSaves) {
  SheetJob job;
  job.Rows = {cells("A"), cells("B")};
  job.Res = {{0, "0002859-138585-2026"}};
  load(job);
  ASSERT_TRUE(app.call("issueToDl", json::object()));
  {
    std::lock_guard lock(app.mu);
    app.tool = "issue";
  }
  std::filesystem::remove(temp.data() / kDlListFile);

  auto answer = app.call("issueToDl", json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No new EXP numbers to send");
  EXPECT_EQ(tool(), "dl");
  EXPECT_EQ(dlRowsFromJSON(json::parse(listFile())), rows());
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(IssueToDl, RefusesWithoutAJobOrWhileTheDownloadRuns) {
  ASSERT_TRUE(app.call("dlSet", {{"text", "1;1;2026"}}));
  std::string saved = listFile();
  auto answer = app.call("issueToDl", json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No file loaded in EXP Issue");

  SheetJob job;
  job.Rows = {cells("A")};
  job.Res = {{0, "0002859-138585-2026"}};
  load(job);
  ASSERT_TRUE(app.begin("dl"));
  answer = app.call("issueToDl", json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Download is running");
  app.end();

  EXPECT_EQ(tool(), "issue");
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(listFile(), saved);

  ASSERT_TRUE(app.begin("issue"));  // another tool's run does not block it
  EXPECT_TRUE(app.call("issueToDl", json::object()));
  app.end();
  EXPECT_EQ(rows().size(), 2u);
}

}  // namespace
}  // namespace formiqa
