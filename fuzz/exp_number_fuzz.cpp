// splitExp and extractExp. The input is the page text, a NUL byte, then the earlier page text;
// splitExp reads the whole input.
#include "tools/sheet/exp_number.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The length limit is checked first; a lone "0" is allowed, but a zero before other digits is not.
bool digitsWithoutLeadingZeros(const std::string& text, size_t most) {
  if (text.empty() || text.size() > most) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  return text.find_first_not_of("0123456789") == std::string::npos;
}

void checkSplit(std::string_view text) {
  formiqa::ExpParts parts = formiqa::splitExp(text);
  if (!parts.ok) {
    // A failed split must leave no partial values behind that a caller could mistake for a result.
    if (!parts.AD.empty() || !parts.Serial.empty() || !parts.Year.empty()) std::abort();
    return;
  }
  if (!digitsWithoutLeadingZeros(parts.AD, 8) || !digitsWithoutLeadingZeros(parts.Serial, 6)) std::abort();
  if (parts.Year.size() != 4 || !parts.Year.starts_with("20") ||
      parts.Year.find_first_not_of("0123456789") != std::string::npos)
    std::abort();
  // The list key names the same EXP.
  formiqa::ExpParts again = formiqa::splitExp(formiqa::expKey(parts));
  // Splitting the key built from the parts must succeed and give the same three parts, so the key
  // loses nothing.
  if (!again.ok || again.AD != parts.AD || again.Serial != parts.Serial || again.Year != parts.Year) std::abort();
}

void checkExtract(std::string_view page, std::string_view earlier) {
  std::string found = formiqa::extractExp(page, earlier);
  // An empty result means nothing was found, which is a valid outcome for any page.
  if (found.empty()) return;
  // The result must be copied from the page as it stands, not reassembled from pieces.
  if (found.size() < 9 || page.find(found) == std::string_view::npos) std::abort();
  // A number already in the earlier text is not new, so returning it counts as a failure.
  if (earlier.find(found) != std::string_view::npos) std::abort();
  if (found.find_first_not_of("0123456789-/") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  checkSplit(input);
  size_t cut = input.find('\0');
  std::string_view page = input.substr(0, cut);
  // Without a NUL byte the whole input is the page and the earlier text is empty. With one, "ab",
  // NUL, "cd" gives page "ab" and earlier text "cd"; later NUL bytes stay in the earlier text.
  std::string_view earlier = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  checkExtract(page, earlier);
  return 0;
}
