#pragma once
// One Formiqa per data folder. A second start on the same folder would hand its browser's command
// line to the running browser (Chromium finds it by the profile folder): a stray window, and a
// second Formiqa waiting for a pipe that never answers.
#include "common/result.h"

#include <filesystem>

namespace formiqa {

inline constexpr const char* kAlreadyOpen = "Formiqa is already open";

// Claims the data folder for this process until it ends: a lock file on Linux, a named mutex on
// Windows (beside the one every running Formiqa holds for the setup program). Fails with
// kAlreadyOpen when another Formiqa holds it, or with the system's reason.
Result<void> claimDataFolder(const std::filesystem::path& dataDir);

}  // namespace formiqa
