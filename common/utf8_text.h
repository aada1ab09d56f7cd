#pragma once
// UTF-8 texts: a character decoded or appended, and texts cut to a size in bytes without splitting a character.
#include <string>
#include <string_view>

namespace formiqa {

// Decodes the UTF-8 character at `at`; `length` gets its byte count (1 for a stray byte, which is
// returned as U+FFFD).
inline char32_t runeAt(std::string_view text, size_t at, size_t& length) {
  unsigned char c = text[at];
  length = 1;
  if (c < 0x80) return c;
  size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || at + n > text.size()) return 0xFFFD;
  char32_t point = c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    unsigned char next = text[at + k];
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    point = (point << 6) | (next & 0x3F);
  }
  length = n;
  return point;
}

// Appends the UTF-8 bytes of `c`; nothing for a value past U+10FFFF.
inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// At most the first `count` bytes of a UTF-8 text, cut before a character, never inside one.
inline std::string firstChars(const std::string& text, size_t count) {
  if (text.size() <= count) return text;
  size_t cut = count;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// At most the last `count` bytes of a UTF-8 text, cut before a character, never inside one.
inline std::string lastChars(const std::string& text, size_t count) {
  if (text.size() <= count) return text;
  size_t cut = text.size() - count;
  while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  return text.substr(cut);
}

}  // namespace formiqa
