// The saved logins file as Windows keeps it: another program may hold it open, sharing nothing.
#include "logins/accounts.h"

#include "app/files.h"
#include "app/test_support.h"

#include <windows.h>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::TempDataDir;

// The name carries the rule under test: a load that cannot open the file must say so, and a save
// must then refuse too.
TEST(SavedLogins, AFileAnotherProgramHoldsIsLeftAsItIsAndNotSavedOver) {
  TempDataDir temp;
  ASSERT_TRUE(saveAccts({PortalAcct{"Acme", "clerk", "pw"}}));
  fs::path file = temp.data() / "portal-accounts.dat";
  std::string sealed = testing::readFile(file);
  // Share mode 0 makes Windows refuse other opens of the file until this handle is closed, so the
  // load and the save below both run against a locked file.
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  SavedAccts loaded = loadAccts();
  auto saved = saveAccts({PortalAcct{"", "new", "pw2"}});
  ::CloseHandle(held);

  EXPECT_TRUE(loaded.unopened);
  EXPECT_TRUE(loaded.list.empty());
  EXPECT_NE(loaded.warning.find("could not be opened ("), std::string::npos) << loaded.warning;
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), loaded.warning);
  // A single name in the folder shows that the refused save left no half-written file beside the
  // old one.
  EXPECT_EQ(testing::namesIn(temp.data()), std::vector<std::string>{"portal-accounts.dat"});
  EXPECT_EQ(testing::readFile(file), sealed);
  EXPECT_EQ(loadAccts().list.size(), 1u) << "once the other program has let it go";
}

}  // namespace
}  // namespace formiqa
