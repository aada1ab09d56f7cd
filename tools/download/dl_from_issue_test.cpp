// issueToDl: the EXP numbers recorded by the EXP Issue tool join the download list.
#include "tools/download/dl_list.h"

#include "tools/download/download_test_support.h"

#include <mutex>

namespace formiqa {
namespace {

using nlohmann::json;
using testing::RecordingBridge;
using testing::TempDataDir;

class IssueToDl : public ::testing::Test {
 protected:
  // The EXP Issue job's rows with an EXP number, as its tool hands them over.
  void load(std::vector<IssuedExp> exps) {
    std::lock_guard lock(issuedMu);
    issued = std::move(exps);
  }
  std::vector<DlRow> rows() {
    return *download.list.lock();
  }
  std::string tool() {
    auto host = app.lockState();
    return host->tool;
  }
  std::string listFile() { return testing::readFile(temp.data() / kDlListFile); }

  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, "<html></html>"};
  std::mutex issuedMu;
  std::optional<std::vector<IssuedExp>> issued;
  DownloadTool& download = testing::installDownloadTool(
      app, {.issuedExps =
                [this] {
                  std::lock_guard lock(issuedMu);
                  return issued;
                },
            .pdfTemplates = [] { return defaultPdfTemplates(); }});
};

TEST_F(IssueToDl, AppendsEachNewExpOnceWithItsInvoiceNumber) {
  ASSERT_TRUE(app.call("dlSet", {{"text", "2859;138587;2026;OLD"}}));
  load({{"0002859-138585-2026", "INV-1", "EXP_138585_2026_INV-1.pdf"},  // new
        {"EXP 12/2026", "INV-3", ""},                                    // does not split
        {"000028591385862026", "", "Failed: HTTP 500"},                  // new, no invoice
        {"2859/138585/2026", "INV-5", ""},                               // the same EXP as the first
        {"0002859-138587-2026", "INV-6", ""}});                          // already in the list

  auto answer = app.call("issueToDl", json::object());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json::parse(R"({"added":2,"skip":1})"));
  std::vector<DlRow> want = {{"2859", "138587", "2026", "OLD", RowState::pending, ""},
                             {"2859", "138585", "2026", "INV-1", RowState::pending, "", "EXP_138585_2026_INV-1.pdf"},
                             {"2859", "138586", "2026", "", RowState::pending, ""}};  // a failure text is no file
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
  load({{"0002859-138585-2026", "A", ""}});
  ASSERT_TRUE(app.call("issueToDl", json::object()));
  {
    auto host = app.lockState();
    host->tool = "issue";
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

  load({{"0002859-138585-2026", "A", ""}});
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
