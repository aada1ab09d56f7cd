/*
 * Paces the looks at the portal after a press. In fixed mode each function sleeps its whole time
 * first; otherwise a new page or a positive look ends the wait early.
 */
#include "tools/sheet/portal_waits.h"

#include "app/job_support.h"

namespace formiqa {

using namespace std::chrono_literals;

namespace {

constexpr auto kLookPause = 600ms;
constexpr auto kReadyLookPause = 100ms;
constexpr auto kReadyLookEvery = 200ms;

}  // namespace

void pauseBeforeLook(App& app, bool fixed, int64_t pressedSeq) {
  if (fixed) {
    pauseFully(kLookPause);
    return;
  }
  // The newer page is already there, so waiting for another would only use up the full pause.
  if (app.curSeq() > pressedSeq) {
    pauseFully(kReadyLookPause);
    return;
  }
  // The condition accepts any page, so the first one newer than pressedSeq ends the wait.
  app.waitPage(pressedSeq, kLookPause, [](const PageInfo&) { return true; });
}

bool lookWithin(bool fixed, std::chrono::milliseconds limit, const std::function<bool()>& look) {
  if (fixed) {
    pauseFully(limit);
    return look();
  }
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool seen = look();
    auto now = std::chrono::steady_clock::now();
    // The limit is checked after the look, so even a limit of zero gets one look.
    if (seen || now >= deadline) return seen;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Cutting the last pause short puts the final look at the limit: with 500 ms the looks come at
    // about 0, 200, 400 and 500 ms.
    pauseFully(std::min<std::chrono::milliseconds>(kReadyLookEvery, left));
  }
}

}  // namespace formiqa
