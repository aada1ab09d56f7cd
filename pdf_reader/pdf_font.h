#pragma once
// A font as the text reader needs it: how shown bytes split into character codes, the text
// of each code (ToUnicode CMap, else the simple font's encoding) and its advance width.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf_reader/pdf_cmap.h"
#include "pdf_reader/pdf_encodings.h"

namespace formiqa {

class PdfFile;
struct PdfObject;

struct PdfGlyph {
  std::string_view text;  // UTF-8, empty when the code has no known text
  double width = 0;       // advance in text space for a font size of 1
  bool wordSpace = false;  // a one-byte code 32, which word spacing widens
};

class PdfFont {
 public:
  // A font dictionary (simple, Type3 or Type0 with its descendant); anything unreadable
  // gives a font whose codes show no text.
  static PdfFont load(PdfFile& file, const PdfObject& font);

  // Calls `each` for every glyph of a shown string, in order.
  void forEachGlyph(std::string_view bytes, const std::function<void(const PdfGlyph&)>& each) const;
  // The width of a space in text space for a font size of 1 (estimated when not given).
  double spaceWidth() const { return spaceWidth_; }

 private:
  void loadSimple(PdfFile& file, const PdfObject& font);
  void loadComposite(PdfFile& file, const PdfObject& font);
  std::string_view compositeText(uint32_t code, int length) const;

  bool composite_ = false;
  double scale_ = 0.001;  // glyph space to text space
  std::optional<PdfToUnicode> toUnicode_;
  std::optional<PdfToUnicode> codespace_;  // an embedded encoding CMap of a composite font
  std::array<std::string, 256> simpleText_;
  std::array<double, 256> simpleWidths_{};
  std::unordered_map<uint32_t, double> cidWidths_;
  double defaultWidth_ = 500;
  double spaceWidth_ = 0.25;
  mutable std::unordered_map<uint64_t, std::string> compositeTexts_;
  mutable std::string scratch_;
};

}  // namespace formiqa
