#include "app/files.h"

#include "app/test_support.h"

#include <algorithm>
#include <fstream>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDataDir;

TEST(DataDir, FollowsTheSettingsInOrder) {
  TempDataDir temp;
  EXPECT_EQ(dataDir(), temp.data());
  EXPECT_TRUE(fs::is_directory(temp.data())) << "created with its parents";

  unsetEnvironmentVariable("FORMIQA_DATA_DIR");
  setEnvironmentVariable("LOCALAPPDATA", (temp.path / "local").string());
  EXPECT_EQ(dataDir(), temp.path / "local" / "Formiqa");
  unsetEnvironmentVariable("LOCALAPPDATA");
  setEnvironmentVariable("XDG_DATA_HOME", (temp.path / "xdg").string());
  EXPECT_EQ(dataDir(), temp.path / "xdg" / "Formiqa");
  unsetEnvironmentVariable("XDG_DATA_HOME");
  EXPECT_EQ(dataDir(), temp.path / ".local" / "share" / "Formiqa");
  EXPECT_TRUE(fs::is_directory(temp.path / ".local" / "share" / "Formiqa"));
}

TEST(OutDir, FollowsTheSettingAndIsNotCreated) {
  TempDataDir temp;
  setEnvironmentVariable("FORMIQA_OUT_DIR", (temp.path / "out").string());
  EXPECT_EQ(outDir(), temp.path / "out");
  unsetEnvironmentVariable("FORMIQA_OUT_DIR");
  EXPECT_EQ(outDir(), documentsFolder() / "Formiqa");
  EXPECT_FALSE(fs::exists(temp.path / "out"));
}

TEST(SaveJSON, WritesCompactJSONAndLeavesNoTemporaryFile) {
  TempDataDir temp;
  saveJSON("x.json", {{"b", 1}, {"a", {1, 2}}});
  EXPECT_EQ(readFile(temp.data() / "x.json"), R"({"a":[1,2],"b":1})");
  EXPECT_EQ(testing::namesIn(temp.data()), std::vector<std::string>{"x.json"}) << "no temporary file left";
}

TEST(LoadJSON, ReadsValidJSONOnly) {
  TempDataDir temp;
  nlohmann::json target;
  EXPECT_FALSE(loadJSON("missing.json", target));
  std::ofstream(temp.data() / "list.json") << "[]";
  ASSERT_TRUE(loadJSON("list.json", target));
  EXPECT_TRUE(target.is_array() && target.empty());
  std::ofstream(temp.data() / "bad.json") << "{not json";
  EXPECT_FALSE(loadJSON("bad.json", target));
}

}  // namespace
}  // namespace formiqa
