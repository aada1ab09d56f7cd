#pragma once
// Turns placed glyphs into lines of text: a line break where the baseline moves by more than
// half the font size, a space where the gap after the previous glyph is at least half a
// space wide. Glyphs are taken in the order the page draws them.
#include <cstddef>
#include <string>
#include <string_view>

namespace formiqa {

struct PdfPoint {
  double x = 0, y = 0;
};

struct PlacedGlyph {
  std::string_view text;  // UTF-8
  PdfPoint start, end;    // origin before and after the advance, in user space
  PdfPoint direction;     // unit vector of the baseline
  double size = 0;        // font size in user space
  double spaceGap = 0;    // half a space's width in user space
};

class PdfTextLayout {
 public:
  explicit PdfTextLayout(size_t maxBytes) : maxBytes_(maxBytes) {}

  void add(const PlacedGlyph& glyph);
  // Ends a page: the next glyph starts a new line.
  void endPage();
  bool full() const { return text_.size() >= maxBytes_; }
  const std::string& text() const { return text_; }

 private:
  void space();
  void lineBreak();

  std::string text_;
  size_t maxBytes_;
  bool placed_ = false;
  PdfPoint lastEnd_;
};

}  // namespace formiqa
