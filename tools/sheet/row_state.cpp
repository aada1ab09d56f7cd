/*
 * Converts row states to their saved words and back through one table, so the two directions
 * agree; a state missing from the table would be written as the empty text and read back as none.
 */
#include "tools/sheet/row_state.h"

#include <array>
#include <utility>

namespace formiqa {

namespace {

constexpr std::array<std::pair<RowState, std::string_view>, 8> kTexts{{
    {RowState::none, ""},
    {RowState::running, "running"},
    {RowState::done, "done"},
    {RowState::failed, "failed"},
    {RowState::unverified, "unverified"},
    {RowState::pending, "pending"},
    {RowState::skip, "skip"},
    {RowState::held, "held"},
}};

}  // namespace

std::string_view rowStateText(RowState state) {
  for (const auto& [known, text] : kTexts)
    if (known == state) return text;
  return "";
}

RowState rowStateOf(std::string_view text) {
  for (const auto& [state, known] : kTexts)
    if (known == text) return state;
  return RowState::none;
}

}  // namespace formiqa
