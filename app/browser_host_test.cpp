/*
 * Checks appWindowTarget against literal target lists, with no browser or pipe involved. Each case
 * gives the targets, whether a lone page will do, and the id expected back, an empty id meaning
 * that no page was chosen.
 */
#include "app/browser_host.h"

#include "app/browser_launch.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

using nlohmann::json;

// The title is empty unless given, so only the case about titles carries one.
json page(const char* id, const char* url, const char* title = "") {
  return {{"type", "page"}, {"targetId", id}, {"url", url}, {"title", title}};
}

// Edge may open pages of its own beside the app window; only the app window's page is driven.
TEST(AppWindowTarget, IsThePageShowingTheAppWindowsFirstPage) {
  struct Case {
    const char* what;
    json targets;
    bool onlyPageWillDo;
    std::string chosen;
  };
  const Case cases[] = {
      {"Edge's welcome page opened first", {page("W", "edge://welcome/"), page("A", kAppWindowPage)}, false, "A"},
      {"known by its title once loaded", {page("W", "https://www.msn.com/"), page("A", "data:text/html,x", "Formiqa")},
       false, "A"},
      {"a worker is no page", {{{"type", "service_worker"}, {"targetId", "S"}, {"url", kAppWindowPage}}}, true, ""},
      {"not yet there", {page("W", "edge://welcome/")}, false, ""},
      {"after a while the one page there is", {page("B", "about:blank")}, true, "B"},
      {"but never one of two unknown pages", {page("W", "edge://welcome/"), page("B", "about:blank")}, true, ""},
      {"nothing at all", json::array(), true, ""},
  };
  // One failing case does not stop the rest, and its text tells which one it was.
  for (const Case& c : cases) EXPECT_EQ(appWindowTarget(c.targets, c.onlyPageWillDo), c.chosen) << c.what;
}

}  // namespace
}  // namespace formiqa
