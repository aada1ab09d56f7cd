#pragma once
#include <string>

namespace formiqa {

// A warning for the clerk when there is no window to show it in: standard error, and a desktop
// dialog where the desktop offers one.
void msgBox(const std::string& text);

}  // namespace formiqa
