/*
 * Applies the members of a JSON object to C++ values through small functions bound to their
 * targets. The reader finds the function for each key, by exact name and then by folded name, and
 * stops at the first one that refuses its value. Null is accepted and changes nothing in the
 * integer and text functions here.
 */
#include "tools/sheet/override_reader.h"

#include <cctype>
#include <limits>

namespace formiqa {

using nlohmann::json;

std::string foldName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.substr(i, 2) == "\xC5\xBF") {  // U+017F
      out += 's';
      // Skips the letter's second byte; the loop's own step passes the first.
      ++i;
    } else if (name.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
      out += 'k';
      i += 2;
    } else {
      // The cast keeps bytes above 127 from reaching tolower as negative numbers, which it does
      // not allow.
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
  }
  return out;
}

// Values applied before a refusal stay applied, so after false the targets may be partly changed.
bool MemberReader::read(const json& object) const {
  for (const auto& [key, value] : object.items()) {
    const Member* match = nullptr;
    for (const Member& m : members_)
      if (m.name == key) match = &m;
    if (!match) {
      std::string folded = foldName(key);
      for (const Member& m : members_)
        if (!match && foldName(m.name) == folded) match = &m;
    }
    if (match && !match->apply(value)) return false;
  }
  return true;
}

// The returned function keeps a reference, so the target must outlive it.
MemberReader::Apply intoInt(int64_t& target) {
  return [&target](const json& value) {
    if (value.is_null()) return true;
    // The library counts unsigned numbers as integers too; they go to the branch below, where
    // 9223372036854775808 is refused because it is one above the int64_t maximum. A number with a
    // fraction part is refused as well.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
      target = value.get<int64_t>();
      return true;
    }
    if (value.is_number_unsigned()) {
      uint64_t u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      target = static_cast<int64_t>(u);
      return true;
    }
    return false;
  };
}

MemberReader::Apply intoText(std::string& target) {
  return [&target](const json& value) {
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    target = value.get<std::string>();
    return true;
  };
}

}  // namespace formiqa
