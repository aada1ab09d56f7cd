#pragma once
// What the Settings views of the two sheet tools share: the clerk's values checked for their kind,
// and one change of the override document (config.json in the data folder) read, made, checked and
// written whole, every member Formiqa does not change kept as it was.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace formiqa {

inline constexpr int64_t kMaxSettingColumn = 200;
inline constexpr size_t kMaxLabelLength = 200;

struct WaitBounds {
  int64_t min = 0;
  int64_t max = 0;
};

// A setting the view shows beside its value: the member's key, the clerk's name for it, its bounds.
struct WaitSetting {
  const char* key;
  const char* name;
  WaitBounds bounds;
};

// The wait setting of that key among `waits`; none.
const WaitSetting* findWait(std::span<const WaitSetting> waits, std::string_view key);

// Each check gives the value to keep, or the text shown next to the field.
// A portal label or item: trimmed, not empty, at most kMaxLabelLength bytes.
std::expected<std::string, std::string> checkedLabel(const nlohmann::json& value);
// Whole milliseconds within the bounds, as a number or its digits.
std::expected<int64_t, std::string> checkedWait(const nlohmann::json& value, WaitBounds bounds);
// One of the allowed (value, clerk's name) pairs, by its value.
std::expected<std::string, std::string> checkedChoice(
    const nlohmann::json& value, const std::vector<std::pair<std::string, std::string>>& allowed);
// A sheet column as a letter ("J") or a number counted from 1 ("10"): its zero-based index. Within
// the loaded sheet's `width` columns, or 1..kMaxSettingColumn when no sheet is loaded (width 0).
std::expected<int64_t, std::string> checkedColumn(const nlohmann::json& value, int64_t width);

// "A" for column 0, "Z" for 25, "AA" for 26.
std::string columnLetters(int64_t index);

// The key of `object` whose value the override reader keeps for `name`: the last key, in the
// object's order, equal to it or to it by foldName; `name` itself when there is none.
std::string keyInForce(const nlohmann::json& object, std::string_view name);

// Removes every key of `object` the override reader would take for `name`.
void eraseSetting(nlohmann::json& object, std::string_view name);

// Sets `name` of `object` under the key the override reader takes it from (keyInForce).
void putSetting(nlohmann::json& object, std::string_view name, nlohmann::json value);

// Entry `index` of the list `name` of `member`, to change. A list that is missing, null or empty is
// made of `length` empty objects first (an empty object keeps the built-in entry at its place);
// none when the list or the entry is there but of another JSON type.
nlohmann::json* listEntry(nlohmann::json& member, std::string_view name, size_t length, size_t index);

// Drops the list `name` of `member` when it has the built-in length and each entry is an empty
// object: it then changes nothing.
void dropUnchangedList(nlohmann::json& member, std::string_view name, size_t builtInLength);

// One change of the override document's member `memberName` (an object, made when missing):
// `change` makes it, `takesEffect` tells whether the configuration read from the changed document
// holds it. Written with the program's atomic save; refused, with nothing written, when
// config.json cannot be read, is not a JSON object, its member is not an object, or the change
// would not take effect. The changed document.
using MemberChange = std::function<std::expected<void, std::string>(nlohmann::json& member)>;
std::expected<nlohmann::json, std::string> changeOverride(const std::string& memberName, const MemberChange& change,
                                                          const std::function<bool(const nlohmann::json&)>& takesEffect);

// The member changes of the Settings views: one setting put, settings removed (back to built-in).
MemberChange puttingSetting(std::string name, nlohmann::json value);
MemberChange erasingSettings(std::vector<std::string> names);

// The override document as saved now: an empty object when there is none; the reason when the
// file cannot be read or is not a JSON object.
std::expected<nlohmann::json, std::string> readOverrideDocument();

}  // namespace formiqa
