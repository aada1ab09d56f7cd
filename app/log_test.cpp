// The log file, the in-memory log and the coalesced state push.
#include "app/app.h"
#include "app/log_file.h"
#include "app/test_support.h"

#include <fstream>
#include <regex>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::RecordingBridge;
using testing::readFile;
using testing::TempDataDir;

nlohmann::json pushedSnapshot(const std::string& script) {
  const std::string head = "window.__appRecv&&window.__appRecv({t:'state',s:";
  EXPECT_TRUE(script.starts_with(head));
  return nlohmann::json::parse(script.substr(head.size(), script.size() - head.size() - 2));
}

TEST(LogFile, WritesTheDateTimeLevelAndMessage) {
  TempDataDir temp;
  RecordingBridge bridge;
  App app(bridge, "");
  app.log("warn", "Row %d: %s %q", 3, "done", "a\"b");
  logf("portal alert: %s", "Saved");
  std::string text = readFile(temp.data() / "app.log");
  std::regex lines(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[warn\] Row 3: done "a\\"b"
\d{4}-\d\d-\d\d \d\d:\d\d:\d\d portal alert: Saved
)");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST(LogFile, RotatesOnlyPastTwoMebibytes) {
  TempDataDir temp;
  fs::create_directories(temp.data());
  fs::path file = temp.data() / "app.log";
  std::ofstream(file) << std::string(kLogRotateBytes, 'x');
  writeLogLine("kept");
  EXPECT_FALSE(fs::exists(temp.data() / "app.log.old")) << "exactly 2 MiB is not rotated";

  fs::resize_file(file, kLogRotateBytes + 1);
  writeLogLine("fresh");
  EXPECT_EQ(fs::file_size(temp.data() / "app.log.old"), static_cast<uintmax_t>(kLogRotateBytes + 1));
  EXPECT_TRUE(readFile(file).ends_with(" fresh\n"));
  EXPECT_LT(fs::file_size(file), 64u);

  // The next rotation replaces the old file.
  fs::resize_file(file, kLogRotateBytes + 2);
  writeLogLine("again");
  EXPECT_EQ(fs::file_size(temp.data() / "app.log.old"), static_cast<uintmax_t>(kLogRotateBytes + 2));
  EXPECT_TRUE(readFile(file).ends_with(" again\n"));
}

TEST(Log, KeepsThreeHundredLinesAndShowsTheLastHundredFifty) {
  TempDataDir temp;
  RecordingBridge bridge;
  App app(bridge, "");
  for (int i = 1; i <= 301; ++i) app.log("info", "line %d", i);
  nlohmann::json logs = testing::snapshot(app)["logs"];
  auto host = app.lockState();
  ASSERT_EQ(host->logs.size(), 300u);
  EXPECT_EQ(host->logs.front().Msg, "line 2");
  ASSERT_EQ(logs.size(), 150u);
  EXPECT_EQ(logs.front()["msg"], "line 152");
  EXPECT_EQ(logs.back()["msg"], "line 301");
  EXPECT_EQ(logs.back()["lvl"], "info");
  EXPECT_GT(logs.back()["t"].get<int64_t>(), 1'700'000'000'000);
}

TEST(Push, CoalescesChangesWithinItsDelayIntoOneSnapshot) {
  TempDataDir temp;
  RecordingBridge bridge;
  App app(bridge, "");
  app.log("info", "one");
  app.log("ok", "two");
  app.log("error", "three");
  ASSERT_TRUE(eventually([&] { return !bridge.texts("eval", "t:'state'").empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  auto pushes = bridge.texts("eval", "t:'state'");
  ASSERT_EQ(pushes.size(), 1u);
  nlohmann::json logs = pushedSnapshot(pushes[0])["logs"];
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[2]["msg"], "three");
}

TEST(Snapshot, EscapesLineSeparatorsForTheScript) {
  TempDataDir temp;
  RecordingBridge bridge;
  App app(bridge, "");
  app.log("info", "a\u2028b\u2029c");
  ASSERT_TRUE(eventually([&] { return !bridge.texts("eval", "t:'state'").empty(); }));
  std::string script = bridge.texts("eval", "t:'state'")[0];
  EXPECT_NE(script.find(R"(a\u2028b\u2029c)"), std::string::npos);
  EXPECT_EQ(script.find("\u2028"), std::string::npos);
}

}  // namespace
}  // namespace formiqa
