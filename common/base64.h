#pragma once
// Standard Base64 (with padding), as the DevTools protocol carries bytes.
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

std::string toBase64(std::string_view bytes);

// The bytes of a Base64 text; line breaks are skipped, anything else outside the alphabet fails.
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace formiqa
