// The saved logins file as Linux keeps it: private to the user, and sealed with the user's own key.
#include "logins/accounts.h"

#include "app/files.h"
#include "app/log_file.h"
#include "app/test_support.h"

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::TempDataDir;

TEST(SavedLogins, TheFileIsTheUsersOwnAndAnotherKeyMovesItAsideUntouched) {
  TempDataDir temp;
  ASSERT_TRUE(saveAccts({PortalAcct{"Acme", "clerk", "pw"}}));
  fs::path file = temp.data() / "portal-accounts.dat";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(loadAccts().list.size(), 1u);
  std::string sealed = testing::readFile(file);

  setEnvironmentVariable("XDG_CONFIG_HOME", (temp.path / "another-user").string());
  SavedAccts withAnotherKey = loadAccts();
  EXPECT_TRUE(withAnotherKey.list.empty());
  EXPECT_FALSE(fs::exists(file));
  fs::path aside = temp.data() / ("portal-accounts.dat.unreadable-" + localTimestamp().substr(0, 10));
  EXPECT_EQ(testing::readFile(aside), sealed);
  EXPECT_NE(withAnotherKey.warning.find("kept as " + aside.filename().string()), std::string::npos)
      << withAnotherKey.warning;

  // Put back by hand, the file opens again with its own key.
  unsetEnvironmentVariable("XDG_CONFIG_HOME");
  fs::rename(aside, file);
  EXPECT_EQ(loadAccts().list.size(), 1u);
}

}  // namespace
}  // namespace formiqa
