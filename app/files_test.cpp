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

// Two savers of one file at once: each save goes whole through a temporary file of its own.
TEST(WriteFileAtomically, SavesOfOneFileAtOnceNeverMix) {
  TempDataDir temp;
  fs::path file = temp.path / "list.dat";
  std::vector<std::string> contents = {std::string(300000, 'a'), std::string(200000, 'b')};
  std::vector<std::thread> savers;
  for (const std::string& content : contents)
    savers.emplace_back([&file, &content] {
      for (int i = 0; i < 30; ++i) ASSERT_TRUE(writeFileAtomically(file, content));
    });
  for (auto& saver : savers) saver.join();
  std::string last = readFile(file);
  EXPECT_TRUE(last == contents[0] || last == contents[1]) << "a mixed file of " << last.size() << " bytes";
  EXPECT_EQ(testing::namesIn(temp.path), std::vector<std::string>{"list.dat"}) << "no temporary file left";
}

TEST(RemoveSaveLeftovers, RemovesOnlyTheTemporaryFilesOfFormiqasOwnKindsOfFile) {
  TempDataDir temp;
  fs::path folder = temp.path / "PDF";
  fs::create_directories(folder / "kept.pdf.tmp-Ab3dE9");  // a folder, whatever its name
  std::vector<std::string> leftovers = {"issue-job.json.tmp-Ab3dE9", "EXP_138585_2026_INV 7.pdf.tmp-x1Y2z3",
                                        "portal-accounts.dat.tmp-4711-12", "book_with_EXP_No.csv.tmp",
                                        "book_with_EXP_No_row2.png.tmp-000000"};
  std::vector<std::string> others = {"notes.tmp", "report.doc.tmp-Ab3dE9", "issue-job.json", "EXP_1.pdf",
                                     "issue-job.json.tmp-Ab3d", "issue-job.json.tmp-Ab3dE9x", "list.csv.tmp-12-",
                                     "list.csv.tmp.bak"};
  for (const auto& names : {leftovers, others})
    for (const std::string& name : names) std::ofstream(folder / pathFromText(name)) << "x";

  EXPECT_EQ(removeSaveLeftovers(folder), static_cast<int>(leftovers.size()));
  std::vector<std::string> kept = others;
  kept.push_back("kept.pdf.tmp-Ab3dE9");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(testing::namesIn(folder), kept);
  EXPECT_EQ(removeSaveLeftovers(temp.path / "missing"), 0);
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
