// The program's parts wired to the host.
#include "program/parts.h"

#include "app/test_support.h"
#include "app/version.h"

namespace formiqa {
namespace {

using testing::RecordingBridge;
using testing::TempDataDir;

TEST(Snapshot, HoldsEveryKeyWithEmptyToolsAtStart) {
  TempDataDir temp;
  RecordingBridge bridge;
  App app(bridge, "");
  installParts(app);
  nlohmann::json s = testing::snapshot(app);
  // The keys are checked with contains first because operator[] on a non-const json adds a missing
  // key as null, and the is_null checks below would then pass for it.
  for (const char* key : {"version", "view", "tool", "running", "stopping", "page", "formUrl", "outDir",
                          "credPrompt", "accts", "issue", "dup", "dupUrl", "dl", "logs"})
    EXPECT_TRUE(s.contains(key)) << key;
  EXPECT_EQ(s["version"], kVersion);
  EXPECT_EQ(s["view"], "home");
  EXPECT_EQ(s["tool"], "issue");
  EXPECT_TRUE(s["logs"].is_null());
  EXPECT_TRUE(s["issue"].is_null());
  EXPECT_TRUE(s["dup"].is_null());
  EXPECT_EQ(s["dupUrl"], false);
  EXPECT_EQ(s["accts"], nlohmann::json::array());
  EXPECT_EQ(s["outDir"], (temp.path / "Formiqa").string());
}

TEST(Tools, SetToolTakesOnlyTheThreeTools) {
  TempDataDir temp;
  RecordingBridge bridge;
  App app(bridge, "");
  installParts(app);
  // The order matters, as each call starts from the tool the last one left: "bogus" and "" are
  // accepted as calls but must leave "dup" in place.
  for (auto [tool, want] : {std::pair{"dup", "dup"}, {"bogus", "dup"}, {"", "dup"}, {"issue", "issue"}, {"dl", "dl"}}) {
    ASSERT_TRUE(app.call("setTool", {{"tool", tool}}));
    // The lock lasts to the end of the round, so it is released before the next call.
    auto host = app.lockState();
    EXPECT_EQ(host->tool, want) << tool;
  }
}

}  // namespace
}  // namespace formiqa
