#pragma once
// UTF-8 texts: a character appended, and texts cut to a size in bytes without splitting a character.
#include <string>

namespace formiqa {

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
