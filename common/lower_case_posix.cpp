/*
 * Lowers ASCII by arithmetic and other characters through a C.UTF-8 locale made once, independent
 * of the process's own locale.
 */
#include "common/lower_case.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace formiqa {

char32_t lowerCase(char32_t c) {
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)) : c;
}

}  // namespace formiqa
