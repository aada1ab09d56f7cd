#pragma once
// The key of `protect` on Linux lives in the user's config folder, never in the data folder, so a
// data folder copied to another user or computer does not decrypt.
#include "app/protect.h"

#include <filesystem>

namespace formiqa {

// $XDG_CONFIG_HOME/formiqa/key, else ~/.config/formiqa/key.
std::filesystem::path protectKeyPath();

}  // namespace formiqa
