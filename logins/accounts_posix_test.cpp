// The saved logins file as Linux keeps it: private to the user, and sealed with the user's own key.
#include "logins/accounts.h"

#include "app/files.h"
#include "app/test_support.h"

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::TempDataDir;

TEST(SavedLogins, TheFileIsTheUsersOwnAndDoesNotOpenWithAnotherUsersKey) {
  TempDataDir temp;
  saveAccts({PortalAcct{"Acme", "clerk", "pw"}});
  fs::path file = temp.data() / "portal-accounts.dat";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(loadAccts().size(), 1u);

  setEnvironmentVariable("XDG_CONFIG_HOME", (temp.path / "another-user").string());
  EXPECT_TRUE(loadAccts().empty());
  unsetEnvironmentVariable("XDG_CONFIG_HOME");
  EXPECT_EQ(loadAccts().size(), 1u);
}

}  // namespace
}  // namespace formiqa
