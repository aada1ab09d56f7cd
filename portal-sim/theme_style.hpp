// The style sheet that gives the pages a universal theme look.
#pragma once

#include <string_view>

extern const std::string_view themeStyle;
