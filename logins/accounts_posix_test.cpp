// The saved logins file as Linux keeps it: private to the user, and sealed with the user's own key.
#include "logins/accounts.h"

#include "app/files.h"
#include "app/log_file.h"
#include "app/test_support.h"

#include <sys/fsuid.h>
#include <unistd.h>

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

// Root opens any file whatever its mode: a clerk's own Formiqa does not. The checks run with the
// file rights of an unprivileged user (the file-system user of this thread) when the test runs as root.
class AsUnprivilegedUser {
 public:
  explicit AsUnprivilegedUser(const std::vector<fs::path>& ownFolders) {
    if (!asRoot) return;
    for (const fs::path& folder : ownFolders) EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0) << folder;
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
  }
  ~AsUnprivilegedUser() {
    if (!asRoot) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }

 private:
  static constexpr uid_t kNobody = 65534;
  const bool asRoot = ::geteuid() == 0;
};

TEST(SavedLogins, AFileWithoutReadPermissionIsLeftAsItIsAndNotSavedOver) {
  TempDataDir temp;
  ASSERT_TRUE(saveAccts({PortalAcct{"Acme", "clerk", "pw"}}));
  fs::path file = temp.data() / "portal-accounts.dat";
  std::string sealed = testing::readFile(file);
  fs::permissions(file, fs::perms::none);

  SavedAccts loaded;
  std::expected<void, std::string> saved;
  {
    AsUnprivilegedUser clerk({temp.path, temp.data()});
    loaded = loadAccts();
    saved = saveAccts({PortalAcct{"", "new", "pw2"}});
  }
  EXPECT_TRUE(loaded.unopened);
  EXPECT_TRUE(loaded.list.empty());
  EXPECT_NE(loaded.warning.find("could not be opened (Permission denied)"), std::string::npos) << loaded.warning;
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), loaded.warning);
  EXPECT_EQ(testing::namesIn(temp.data()), std::vector<std::string>{"portal-accounts.dat"});
  EXPECT_EQ((fs::status(file).permissions() & fs::perms::all), fs::perms::none);
  EXPECT_EQ(testing::readFile(file), sealed);
}

}  // namespace
}  // namespace formiqa
