#include "app/fit_window.h"

#include <algorithm>

namespace formiqa {

WindowPlace fitWindow(std::optional<rect> workArea) {
  rect area = workArea.value_or(rect{0, 0, 1280, 720});
  if (area.R - area.L < 200) area = rect{0, 0, 1280, 720};
  int32_t W = area.R - area.L;
  int32_t H = area.B - area.T;
  WindowPlace place;
  place.width = std::min(W - 24, 1360);
  place.height = std::min(H - 24, 880);
  place.x = area.L + (W - place.width) / 2;
  place.y = area.T + (H - place.height) / 2;
  return place;
}

}  // namespace formiqa
