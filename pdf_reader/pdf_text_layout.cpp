/*
 * Builds text from glyph positions: add() compares a glyph's start with the end of the one before
 * and puts a line break, a space or nothing between them. Both separators look at the last
 * character first, so they neither double up nor open the text. endPage() closes the line and
 * forgets the position, so the first gap on a new page is not measured.
 */
#include "pdf_reader/pdf_text_layout.h"

#include <cmath>

namespace formiqa {
namespace {

bool isBlank(std::string_view text) {
  return text == " " || text == "\t" || text == "\xC2\xA0" || text == "\xE2\x80\x83" || text == "\xE2\x80\x82" ||
         text == "\xE3\x80\x80";
}

bool hasControl(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

void PdfTextLayout::space() {
  if (!text_.empty() && text_.back() != ' ' && text_.back() != '\n') text_ += ' ';
}

void PdfTextLayout::lineBreak() {
  if (!text_.empty() && text_.back() == ' ') text_.pop_back();
  if (!text_.empty() && text_.back() != '\n') text_ += '\n';
}

void PdfTextLayout::add(const PlacedGlyph& g) {
  if (full()) return;
  bool finite = std::isfinite(g.start.x) && std::isfinite(g.start.y) && std::isfinite(g.size) &&
                std::isfinite(g.direction.x) && std::isfinite(g.direction.y);
  if (placed_ && finite) {
    double dx = g.start.x - lastEnd_.x, dy = g.start.y - lastEnd_.y;
    double along = dx * g.direction.x + dy * g.direction.y;
    // The cross product gives the move at right angles to the baseline. With direction (1, 0) and
    // size 10, a start 6 lower gives -6, which is beyond 5 and breaks the line.
    double across = dy * g.direction.x - dx * g.direction.y;
    if (std::fabs(across) > 0.5 * std::fabs(g.size)) lineBreak();
    else if (along > g.spaceGap) space();
  }
  placed_ = true;
  // Blank and control glyphs move the end position too, so the next gap is measured from them.
  lastEnd_ = g.end;
  if (isBlank(g.text)) space();
  else if (!hasControl(g.text)) text_ += g.text;
}

void PdfTextLayout::endPage() {
  lineBreak();
  placed_ = false;
}

}  // namespace formiqa
