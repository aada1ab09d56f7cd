/*
 * Gives the version text as one constant shared by its includers.
 */
#pragma once

namespace formiqa {
inline constexpr const char* kVersion = "3.2.4";
}
