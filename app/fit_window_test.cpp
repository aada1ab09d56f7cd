#include "app/fit_window.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

TEST(FitWindow, CentresTheWindowInTheWorkArea) {
  struct Case {
    std::optional<rect> area;
    WindowPlace want;
  } cases[] = {
      {rect{0, 0, 1920, 1040}, {280, 80, 1360, 880}},
      {rect{0, 0, 1366, 728}, {12, 12, 1342, 704}},
      {rect{0, 0, 150, 900}, {12, 12, 1256, 696}},  // too narrow: the fallback area
      {std::nullopt, {12, 12, 1256, 696}},          // the screen could not be asked
      {rect{100, 50, 2020, 1090}, {380, 130, 1360, 880}},
  };
  for (const Case& c : cases) {
    WindowPlace got = fitWindow(c.area);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
  }
}

}  // namespace
}  // namespace formiqa
