#pragma once
// Dates as a sheet holds them, read as the date the Duplicate Reporting page takes.
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

// A cell as the portal's date, dd/mm/yyyy; none when it is not a date.
std::optional<std::string> toDMY(std::string_view text);

}  // namespace formiqa
