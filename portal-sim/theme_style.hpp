// The style sheet that gives the pages a universal theme look. Served as a file of
// its own, as APEX serves the theme: the pages' text holds only its address.
#pragma once

#include <string_view>

extern const std::string_view themeStyle;
inline constexpr std::string_view themeStyleAddress = "/i/themes/theme_42/1.6/css/Core.min.css";
