#include "app/protect_sodium.h"

#include "app/test_support.h"

#include <sys/stat.h>

namespace formiqa {
namespace {

using testing::TempDataDir;

TEST(Protect, RoundTripsAnyBytesAndKeepsTheKeyPrivate) {
  TempDataDir temp;
  for (std::string bytes : {std::string(), std::string("secret"), std::string("\0\xff", 2)}) {
    auto sealed = protect(bytes);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_TRUE(sealed->starts_with("FQP1"));
    EXPECT_EQ(sealed->size(), 4 + 24 + 16 + bytes.size());
    auto opened = unprotect(*sealed);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, bytes);
  }
  struct stat key, folder;
  ASSERT_EQ(::stat((temp.path / ".config/formiqa/key").c_str(), &key), 0);
  ASSERT_EQ(::stat((temp.path / ".config/formiqa").c_str(), &folder), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(key.st_size, 32);
}

TEST(Protect, DataSealedWithAnotherKeyOrDamagedDoesNotOpen) {
  TempDataDir temp;
  auto sealed = protect("secret");
  ASSERT_TRUE(sealed);
  std::string damaged = *sealed;
  damaged.back() ^= 1;
  EXPECT_FALSE(unprotect(damaged));
  EXPECT_FALSE(unprotect(sealed->substr(0, 20)));
  EXPECT_FALSE(unprotect("plain text that was never sealed"));

  ::setenv("XDG_CONFIG_HOME", (temp.path / "other-user").c_str(), 1);
  EXPECT_EQ(protectKeyPath(), temp.path / "other-user/formiqa/key");
  auto opened = unprotect(*sealed);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "protected with another key");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace formiqa
