#pragma once
// Shows a folder (or opens a file) for the clerk in the desktop's file manager.
#include <string>

namespace formiqa {

// Starts the desktop's opener with `path` as its only argument and returns at once. A path that
// cannot be shown is simply not shown: nothing is reported.
void openPath(const std::string& path);

// Shows the file selected in its folder where the file manager can (Explorer on Windows); else
// opens its folder (Linux: xdg-open cannot select). Nothing is reported.
void showInFolder(const std::string& file);

}  // namespace formiqa
