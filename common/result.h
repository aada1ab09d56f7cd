#pragma once
// A command's, a step's or an operation's outcome: a value, or an error text written for the clerk.
#include <expected>
#include <string>

namespace formiqa {

template <class T>
using Result = std::expected<T, std::string>;

}  // namespace formiqa
