#include "common/lower_case.h"

#include <windows.h>

namespace formiqa {

// Characters outside the Basic Multilingual Plane have no case that matters for a user name.
char32_t lowerCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
  wchar_t in = static_cast<wchar_t>(c), out = in;
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, &in, 1, &out, 1, nullptr, nullptr, 0) != 1) return c;
  return out;
}

}  // namespace formiqa
