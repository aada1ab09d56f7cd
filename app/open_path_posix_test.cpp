// openPath: the desktop opener started directly, not waited for, and reaped.
#include "app/open_path.h"

#include "app/test_support.h"

#include <cstdlib>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::readFile;
using testing::TempDataDir;

// Puts a temporary bin folder ahead of the old PATH, so a script written there as xdg-open is
// found before an installed one.
class OpenPath : public ::testing::Test {
 protected:
  // An unset PATH comes back as null, which std::string cannot take, hence the empty text.
  OpenPath() : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    fs::create_directories(bin());
    ::setenv("PATH", (bin().string() + ":" + oldPath_).c_str(), 1);
  }
  ~OpenPath() override { ::setenv("PATH", oldPath_.c_str(), 1); }

  fs::path bin() const { return temp.path / "bin"; }
  fs::path file(const char* name) const { return temp.path / name; }

  TempDataDir temp;

 private:
  std::string oldPath_;
};

TEST_F(OpenPath, StartsTheOpenerWithThePathAsItsOnlyArgumentAndDoesNotWait) {
  // Records its pid and arguments, then stays until the test lets it go.
  std::ofstream(bin() / "xdg-open") << "#!/bin/sh\n"
                                    << "echo $$ > '" << file("pid").string() << "'\n"
                                    << "printf '%s|' \"$#\" \"$@\" > '" << file("args").string() << "'\n"
                                    << "i=0; while [ ! -e '" << file("go").string() << "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                    << "touch '" << file("ended").string() << "'\n";
  // The temporary stream has closed the script by now; without the execute bit it could not be
  // started.
  fs::permissions(bin() / "xdg-open", fs::perms::owner_all);

  // A shell would split or expand the blanks, semicolon, quotes, $(id) and star, so their
  // unchanged arrival shows that none read the path.
  std::string path = (temp.path / "a folder; echo 'x' $(id) *").string();
  openPath(path);
  // The script touches "ended" only after "go" appears or 200 naps of 0.05 s, about 10 s, have
  // passed.
  EXPECT_FALSE(fs::exists(file("ended"))) << "openPath waited for the opener";

  // The redirection creates the file before printf fills it, so the closing bar is awaited too.
  ASSERT_TRUE(eventually([&] { return fs::exists(file("args")) && readFile(file("args")).ends_with("|"); }));
  EXPECT_EQ(readFile(file("args")), "1|" + path + "|");

  std::string pid = readFile(file("pid"));
  // Drops the newline that echo wrote, which would spoil the /proc path below.
  pid.pop_back();
  std::ofstream(file("go")).put('1');
  ASSERT_TRUE(eventually([&] { return fs::exists(file("ended")); }));
  // A zombie keeps its /proc entry until it is waited for, so the entry's end proves the reaping.
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + pid); })) << "the ended opener was not reaped";
}

// xdg-open cannot select a file: the file's folder is opened.
TEST_F(OpenPath, ShowInFolderOpensTheFilesFolder) {
  std::ofstream(bin() / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << file("args").string() << "'\n";
  fs::permissions(bin() / "xdg-open", fs::perms::owner_all);
  showInFolder((temp.path / "Results" / "March_with_EXP_No.xlsx").string());
  ASSERT_TRUE(eventually([&] { return fs::exists(file("args")) && readFile(file("args")).ends_with("|"); }));
  EXPECT_EQ(readFile(file("args")), "1|" + (temp.path / "Results").string() + "|");
}

}  // namespace
}  // namespace formiqa
