// How often the waits look at the portal in each wait mode.
#include "tools/sheet/portal_waits.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

using namespace std::chrono_literals;

// Counts the calls of the look in both modes, and checks that the last look's answer is the one
// returned.
TEST(LookWithin, ReadyLooksUntilSeenOrTheLimitFixedLooksOnceAfterIt) {
  struct Case {
    const char* name;
    bool fixed;
    int seenAtLook;  // 0: never
    bool wantSeen;
    int wantLooks;   // -1: more than one
  };
  const Case cases[] = {
      {"ready, seen at once", false, 1, true, 1},
      {"ready, seen at the third look", false, 3, true, 3},
      {"ready, never seen: looks again until the limit", false, 0, false, -1},
      {"fixed, seen", true, 1, true, 1},
      {"fixed, not seen: no second look", true, 0, false, 1},
  };
  for (const Case& c : cases) {
    int looks = 0;
    // The counter is raised before it is compared, so it is never 0 and a seenAtLook of 0 is never
    // met.
    bool seen = lookWithin(c.fixed, 500ms, [&] { return ++looks == c.seenAtLook; });
    EXPECT_EQ(seen, c.wantSeen) << c.name;
    // The exact number of looks within the limit depends on timing, so only a second look is
    // required.
    if (c.wantLooks < 0)
      EXPECT_GT(looks, 1) << c.name;
    else
      EXPECT_EQ(looks, c.wantLooks) << c.name;
  }
}

}  // namespace
}  // namespace formiqa
