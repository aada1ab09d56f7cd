// A Settings change that cannot be saved leaves config.json and the configuration in force as they were.
#include "tools/issue/issue_settings.h"

#include "common/test_files_posix.h"
#include "tools/issue/issue_test_support.h"
#include "tools/sheet/override_reader.h"

#include <fstream>

namespace formiqa {
namespace {

using nlohmann::json;

TEST(IssueSettingsSave, AChangeThatCannotBeSavedIsRefusedAndChangesNothing) {
  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
  IssueTool& issue = testing::installIssueTool(app);
  const std::string before = R"({"filler":{"row_gap":700}})";
  std::ofstream(temp.data() / kConfigFile, std::ios::binary) << before;
  issue.applyFillerConfig();

  testing::RefusedFolder refused(temp.data());
  if (!refused.refuses()) GTEST_SKIP() << "this process may write in any folder";
  auto answer = app.call("issueSettingSet", {{"field", 6}, {"key", "label"}, {"value", "Invoice Number"}});
  ASSERT_FALSE(answer);
  // The save helpers' text, which names the folder the clerk must let Formiqa write in.
  EXPECT_NE(answer.error().find(temp.data().string()), std::string::npos) << answer.error();
  EXPECT_EQ(testing::readFile(temp.data() / kConfigFile), before);
  std::lock_guard lock(issue.mu);
  EXPECT_EQ(issue.cfg.Fields[6].Label, "Invoice No");
  EXPECT_EQ(issue.cfg.RowGap, 700);
}

}  // namespace
}  // namespace formiqa
