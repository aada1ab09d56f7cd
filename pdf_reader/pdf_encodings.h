#pragma once
// The text of simple-font character codes: the base encodings of PDF fonts (WinAnsi,
// Standard, MacRoman's ASCII half) and glyph names as /Differences arrays give them.
#include "common/utf8_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace formiqa {

enum class PdfBaseEncoding { Standard, WinAnsi, MacRoman };

// The Unicode code point of a one-byte code in a base encoding, or 0 when it has none.
char32_t pdfEncodingChar(PdfBaseEncoding encoding, unsigned char code);

// The text a glyph name stands for ("A", "zero", "uni2019", "f_i", "a.sc"), as UTF-8;
// empty when the name says nothing (a subset's "g12", ".notdef").
std::string pdfGlyphNameText(std::string_view name);


}  // namespace formiqa
