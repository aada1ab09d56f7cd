#include "app/protect.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

TEST(Protect, RoundTripsAnyBytesThroughTheSystemsDataProtection) {
  for (std::string bytes : {std::string(), std::string("secret"), std::string("\0\xff", 2), std::string(5000, 'x')}) {
    auto sealed = protect(bytes);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(sealed->find("secret"), std::string::npos) << "the plain text shows in the sealed bytes";
    auto opened = unprotect(*sealed);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, bytes);
  }
}

// Windows also refuses a sealed blob with one byte changed or sealed for another user; Wine does
// not check those, so only what it does refuse is tested here.
TEST(Protect, DataThatIsNotASealedBlobFailsWithAReason) {
  auto sealed = protect("secret");
  ASSERT_TRUE(sealed);
  for (std::string damaged : {std::string(), std::string("plain text that was never sealed"), sealed->substr(0, 20)}) {
    auto opened = unprotect(damaged);
    ASSERT_FALSE(opened) << damaged.size();
    EXPECT_TRUE(opened.error().starts_with("protected by another user or damaged: ")) << opened.error();
  }
}

}  // namespace
}  // namespace formiqa
