#pragma once
// Texts cut to a size in bytes without splitting a UTF-8 character.
#include <string>

namespace formiqa {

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
