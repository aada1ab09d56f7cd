#pragma once
// Where the window goes: centred in the screen's work area, at most 1360 x 880, 12 px from each edge.
#include <cstdint>
#include <optional>

namespace formiqa {

struct rect {
  int32_t L = 0, T = 0, R = 0, B = 0;
};

struct WindowPlace {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// `workArea` is nothing when the screen could not be asked.
WindowPlace fitWindow(std::optional<rect> workArea);

}  // namespace formiqa
