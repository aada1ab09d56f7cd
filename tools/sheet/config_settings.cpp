/*
 * Checks the values a clerk enters for settings and changes one member of config.json at a time.
 * Each check turns a JSON value into the form that is kept, or into a text saying what is
 * accepted. A change is passed as a function: changeOverride reads the document, lets the function
 * edit the member in memory, asks the caller whether the result takes effect, and only then saves.
 * The helpers find keys by their folded names as well as exactly, so that a setting already
 * present under another spelling is changed in place and not added twice.
 */
#include "tools/sheet/config_settings.h"

#include "app/files.h"
#include "common/text_format.h"
#include "tools/sheet/override_reader.h"
#include "tools/sheet/sheet_text.h"

#include <algorithm>
#include <cctype>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kUnreadableChange = "config.json holds a value Formiqa cannot read in its \"%s\" member, so "
                                          "this change would not take effect — correct or remove that value first";

// The digits of a whole number, nothing else; none past 18 digits.
std::optional<int64_t> digitsValue(std::string_view text) {
  // Eighteen digits stay below 10^18, which fits int64_t, so the sum below cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "A".."Z", "AA"..: the column counted from 1; none for anything else or past 4 letters.
std::optional<int64_t> lettersValue(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper < 'A' || upper > 'Z') return std::nullopt;
    // Base 26 with digits 1 to 26 and no zero: "J" gives 10, and "AA" gives 1 * 26 + 1 = 27.
    value = value * 26 + (upper - 'A' + 1);
  }
  return value;
}

std::optional<int64_t> wholeNumber(const json& value) {
  if (value.is_number_integer()) {
    // Large unsigned values are refused before the conversion, which could otherwise turn them
    // into negative numbers.
    if (value.is_number_unsigned() && value.get<uint64_t>() > 1'000'000'000'000ull) return std::nullopt;
    return value.get<int64_t>();
  }
  if (value.is_number_float()) {
    double v = value.get<double>();
    if (v != static_cast<double>(static_cast<int64_t>(v)) || v > 1e12 || v < -1e12) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (value.is_string()) {
    std::string text = trimSpace(value.get<std::string>());
    if (!text.empty() && text[0] == '-') {
      // Only digits may follow the minus: "-5" gives -5, while "- 5" and "--5" give none.
      auto magnitude = digitsValue(std::string_view(text).substr(1));
      if (magnitude) return -*magnitude;
      return std::nullopt;
    }
    return digitsValue(text);
  }
  return std::nullopt;
}

}  // namespace

const WaitSetting* findWait(std::span<const WaitSetting> waits, std::string_view key) {
  for (const WaitSetting& w : waits)
    if (key == w.key) return &w;
  return nullptr;
}

std::expected<std::string, std::string> checkedLabel(const json& value) {
  if (!value.is_string()) return std::unexpected("Type the label as the portal shows it");
  std::string label = trimSpace(value.get<std::string>());
  if (label.empty()) return std::unexpected("The label cannot be empty");
  if (label.size() > kMaxLabelLength) return std::unexpected(strf("At most %d characters", kMaxLabelLength));
  return label;
}

std::expected<int64_t, std::string> checkedWait(const json& value, WaitBounds bounds) {
  auto ms = wholeNumber(value);
  // Both bounds are themselves allowed, and a value that is no whole number gets the same text as
  // one out of range.
  if (!ms || *ms < bounds.min || *ms > bounds.max)
    return std::unexpected(strf("Between %d and %d ms", bounds.min, bounds.max));
  return *ms;
}

std::expected<std::string, std::string> checkedChoice(const json& value,
                                                      const std::vector<std::pair<std::string, std::string>>& allowed) {
  if (value.is_string()) {
    // The comparison is exact and uses the stored value; the clerk's names serve only the refusal
    // text, which a value that is not a string gets too.
    for (const auto& [choice, name] : allowed)
      if (value.get<std::string>() == choice) return choice;
  }
  std::string names;
  for (const auto& [choice, name] : allowed) names += (names.empty() ? "" : ", ") + name;
  return std::unexpected("Choose one of: " + names);
}

std::expected<int64_t, std::string> checkedColumn(const json& value, int64_t width) {
  std::optional<int64_t> number;
  if (value.is_string()) {
    std::string text = trimSpace(value.get<std::string>());
    number = digitsValue(text);
    // Digits are tried first, then letters, so a mixture such as "A1" fails both and is refused
    // below.
    if (!number) number = lettersValue(text);
  } else {
    number = wholeNumber(value);
  }
  int64_t last = width > 0 ? width : kMaxSettingColumn;
  if (!number || *number < 1 || *number > last) {
    if (width > 0)
      return std::unexpected(strf("The loaded sheet has columns A to %s (1 to %d)", columnLetters(last - 1), last));
    return std::unexpected(strf("A column from A to %s (1 to %d)", columnLetters(last - 1), last));
  }
  // The clerk counts from 1 and the program from 0: "J" is read as 10 and kept as 9.
  return *number - 1;
}

std::string columnLetters(int64_t index) {
  std::string letters;
  // Each step takes n - 1 because the letters have no zero. Index 27 starts with n = 28: 27 % 26
  // gives "B", n becomes 1 and gives "A", so the result is "AB". A negative index gives an empty
  // text.
  for (int64_t n = index + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

std::string keyInForce(const json& object, std::string_view name) {
  std::string found(name);
  std::string folded = foldName(name);
  if (!object.is_object()) return found;
  // The loop runs on after a match because the last one wins: even an exact key loses to a later
  // key with the same folded name.
  for (const auto& [key, value] : object.items())
    if (key == name || foldName(key) == folded) found = key;
  return found;
}

void eraseSetting(json& object, std::string_view name) {
  if (!object.is_object()) return;
  std::string folded = foldName(name);
  for (auto it = object.begin(); it != object.end();) {
    // Every spelling goes, not just the one in force, since an earlier key left behind would come
    // into force instead. erase returns the next position, so the iterator advances by itself only
    // when nothing was removed.
    if (foldName(it.key()) == folded) it = object.erase(it);
    else ++it;
  }
}

// `object` must be an object or null; a null becomes an object here, while a JSON value of another
// type makes the key access throw.
void putSetting(json& object, std::string_view name, json value) { object[keyInForce(object, name)] = std::move(value); }

MemberChange puttingSetting(std::string name, json value) {
  // Name and value are captured by copy because the change runs later, when the caller's own may
  // be gone.
  return [name, value](json& member) -> std::expected<void, std::string> {
    putSetting(member, name, value);
    return {};
  };
}

MemberChange erasingSettings(std::vector<std::string> names) {
  return [names](json& member) -> std::expected<void, std::string> {
    for (const std::string& name : names) eraseSetting(member, name);
    return {};
  };
}

// The returned pointer leads into the list, so it is good only until the list is next resized or
// replaced. The member may have been changed even when none is returned, as the list is created
// before the index is checked.
json* listEntry(json& member, std::string_view name, size_t length, size_t index) {
  // A missing key is inserted as null here, and the next line makes it an array.
  json& list = member[keyInForce(member, name)];
  if (list.is_null() || (list.is_array() && list.empty())) list = json::array();
  if (!list.is_array()) return nullptr;
  while (list.size() < length) list.push_back(json::object());
  // A list that was too short has been filled up with empty objects by now, so an index below
  // `length` has an entry.
  if (index >= list.size()) return nullptr;
  json& entry = list[index];
  if (entry.is_null()) entry = json::object();
  return entry.is_object() ? &entry : nullptr;
}

void dropUnchangedList(json& member, std::string_view name, size_t builtInLength) {
  std::string key = keyInForce(member, name);
  auto it = member.find(key);
  // The length must match as well: a list of another length is kept even if all its entries are
  // empty.
  if (it == member.end() || !it->is_array() || it->size() != builtInLength) return;
  bool unchanged = std::all_of(it->begin(), it->end(), [](const json& e) { return e.is_object() && e.empty(); });
  // Removes the other spellings of the name too, so that no shadowed list takes the place of this
  // one.
  if (unchanged) eraseSetting(member, name);
}

std::expected<json, std::string> readOverrideDocument() {
  auto saved = readSavedJSON(kConfigFile);
  if (!saved) return std::unexpected(strf("config.json in the data folder cannot be read (%s) — nothing was changed", saved.error()));
  // A config.json that does not exist is no error; the change then starts from an empty document.
  if (!*saved) return json::object();
  if (!(*saved)->is_object())
    return std::unexpected("config.json in the data folder is not a JSON object — correct or remove it first");
  return std::move(**saved);
}

std::expected<json, std::string> changeOverride(const std::string& memberName, const MemberChange& change,
                                                const std::function<bool(const json&)>& takesEffect) {
  auto document = readOverrideDocument();
  if (!document) return std::unexpected(document.error());
  // Adds the member as null when it is missing. The document is a copy in memory, so the refusals
  // below leave the file as it was.
  json& member = (*document)[memberName];
  if (member.is_null()) member = json::object();
  if (!member.is_object()) return std::unexpected(strf(kUnreadableChange, memberName));
  if (auto changed = change(member); !changed) return std::unexpected(changed.error());
  // An emptied member is taken out whole, so going back to the built-in values leaves no empty
  // object behind. `member` refers to nothing after this and must not be used further down.
  if (member.empty()) document->erase(memberName);
  // Asked after the edit and before the save, so a change that some other value in the document
  // would cancel is never written.
  if (!takesEffect(*document)) return std::unexpected(strf(kUnreadableChange, memberName));
  if (auto saved = saveJSON(kConfigFile, *document); !saved) return std::unexpected(saved.error());
  return std::move(*document);
}

}  // namespace formiqa
