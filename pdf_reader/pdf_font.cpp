/*
 * Turns a font dictionary into tables from character code to text and width, then walks shown
 * strings through them. Simple fonts fill two arrays of 256 entries when loaded, so showing a
 * string is just indexing. Composite fonts keep a sparse width map and look up text when a code
 * first appears, remembering it in a cache that const methods change; one font must therefore not
 * be used from two threads at once. The ToUnicode map has to be read before either loader runs,
 * because the simple one copies its texts into the array.
 */
#include "pdf_reader/pdf_font.h"

#include <algorithm>
#include <cmath>

#include "pdf_reader/pdf_file.h"

namespace formiqa {
namespace {

// Unknown widths are estimated: half an em is near the mean of Latin text.
constexpr double kEstimatedWidth = 500;

// No value means the name is absent or not one of these three, and the caller then keeps the
// encoding it had.
std::optional<PdfBaseEncoding> baseEncoding(const PdfObject& name) {
  if (name.isName("WinAnsiEncoding")) return PdfBaseEncoding::WinAnsi;
  if (name.isName("StandardEncoding")) return PdfBaseEncoding::Standard;
  if (name.isName("MacRomanEncoding")) return PdfBaseEncoding::MacRoman;
  return std::nullopt;
}

std::optional<PdfToUnicode> cmapOf(PdfFile& file, const PdfObject& o) {
  const PdfStream* s = o.stream();
  if (!s) return std::nullopt;
  std::optional<std::string> program = file.decode(*s);
  if (!program) return std::nullopt;
  return PdfToUnicode::parse(*program);
}

}  // namespace

PdfFont PdfFont::load(PdfFile& file, const PdfObject& font) {
  PdfFont f;
  const PdfDict* dict = font.dict();
  if (!dict) return f;
  f.toUnicode_ = cmapOf(file, file.get(dict, "ToUnicode"));
  if (file.get(dict, "Subtype").isName("Type0")) f.loadComposite(file, font);
  else f.loadSimple(file, font);
  return f;
}

void PdfFont::loadSimple(PdfFile& file, const PdfObject& font) {
  const PdfDict* dict = font.dict();
  const PdfObject& subtype = file.get(dict, "Subtype");
  if (subtype.isName("Type3")) {
    // A Type3 font brings its own glyph scale: with a matrix starting at 0.01, a width of 50
    // becomes 0.5. The sign is dropped and the range bounded, so mirrored or extreme matrices
    // still give usable positive scales.
    if (const PdfArray* m = file.get(dict, "FontMatrix").array(); m && !m->empty())
      scale_ = std::clamp(std::fabs(pdfNumber(&file.resolve((*m)[0]), 0.001)), 1e-6, 10.0);
  }
  // Text of each code: the base encoding, then the Differences over it.
  const PdfObject& encoding = file.get(dict, "Encoding");
  // Later sources override earlier ones: the default for the font type, an encoding given by name,
  // then the BaseEncoding of an encoding dictionary.
  PdfBaseEncoding base = subtype.isName("TrueType") ? PdfBaseEncoding::WinAnsi : PdfBaseEncoding::Standard;
  if (auto named = baseEncoding(encoding)) base = *named;
  if (const PdfDict* e = encoding.dict())
    if (auto named = baseEncoding(file.get(e, "BaseEncoding"))) base = *named;
  for (int code = 0; code < 256; ++code) {
    simpleText_[code].clear();
    if (char32_t c = pdfEncodingChar(base, static_cast<unsigned char>(code))) appendUtf8(simpleText_[code], c);
  }
  if (const PdfDict* e = encoding.dict()) {
    if (const PdfArray* differences = file.get(e, "Differences").array()) {
      int code = 0;
      // A number sets the current code and each name after it takes the next one: [65 /A /B] sets
      // codes 65 and 66. Names met while the code is outside 0 to 255 are passed over.
      for (const PdfObject& item : *differences) {
        const PdfObject& v = file.resolve(item);
        if (v.number()) code = pdfInt(&v);
        else if (v.name() && code >= 0 && code < 256) simpleText_[code++] = pdfGlyphNameText(v.name()->text);
      }
    }
  }
  // Runs last so that ToUnicode wins over the encoding; codes it has no text for keep what the
  // encoding gave.
  if (toUnicode_) {
    for (int code = 0; code < 256; ++code)
      if (auto text = toUnicode_->text(static_cast<uint32_t>(code), 1)) simpleText_[code] = *text;
  }
  // Widths: /Widths from /FirstChar, else the descriptor's MissingWidth, else estimated.
  const PdfDict* descriptor = file.get(dict, "FontDescriptor").dict();
  double missing = pdfNumber(&file.get(descriptor, "MissingWidth"), kEstimatedWidth);
  simpleWidths_.fill(missing);
  if (const PdfArray* widths = file.get(dict, "Widths").array()) {
    int first = pdfInt(&file.get(dict, "FirstChar"));
    for (size_t i = 0; i < widths->size(); ++i) {
      // Added in 64 bits, since FirstChar can be as large as an int holds. With FirstChar 32, the
      // third width belongs to code 34.
      long long code = static_cast<long long>(first) + static_cast<long long>(i);
      if (code >= 0 && code < 256) simpleWidths_[code] = pdfNumber(&file.resolve((*widths)[i]), missing);
    }
  }
  double space = simpleWidths_[32] * scale_;
  spaceWidth_ = space > 0 ? space : 0.25;
}

void PdfFont::loadComposite(PdfFile& file, const PdfObject& font) {
  composite_ = true;
  const PdfDict* dict = font.dict();
  const PdfObject& encoding = file.get(dict, "Encoding");
  // An encoding given as a name leaves codespace_ empty, and strings are then split into two-byte
  // codes.
  if (encoding.stream()) codespace_ = cmapOf(file, encoding);
  const PdfDict* descendant = nullptr;
  if (const PdfArray* d = file.get(dict, "DescendantFonts").array(); d && !d->empty())
    descendant = file.resolve((*d)[0]).dict();
  defaultWidth_ = pdfNumber(&file.get(descendant, "DW"), 1000);
  // /W: "c [w1 w2 ...]" or "cFirst cLast w".
  if (const PdfArray* w = file.get(descendant, "W").array()) {
    // "10 [500 600] 20 22 700" gives 500 to 10, 600 to 11 and 700 to 20 through 22. The entry
    // limit is tested in the inner loops too, because a single range such as "0 2000000000 500"
    // could otherwise fill memory. A range missing its width ends the reading.
    for (size_t i = 0; i + 1 < w->size() && cidWidths_.size() < PdfToUnicode::kMaxEntries;) {
      long long first = pdfInt(&file.resolve((*w)[i]));
      const PdfObject& next = file.resolve((*w)[i + 1]);
      if (const PdfArray* list = next.array()) {
        for (size_t k = 0; k < list->size() && cidWidths_.size() < PdfToUnicode::kMaxEntries; ++k)
          if (first >= 0) cidWidths_[static_cast<uint32_t>(first + static_cast<long long>(k))] = pdfNumber(&file.resolve((*list)[k]), defaultWidth_);
        i += 2;
      } else if (i + 2 < w->size()) {
        long long last = pdfInt(&next);
        double width = pdfNumber(&file.resolve((*w)[i + 2]), defaultWidth_);
        // The counter is 64-bit so that it can step past a `last` equal to the largest int and end
        // the loop.
        for (long long c = std::max(first, 0LL); c <= last && cidWidths_.size() < PdfToUnicode::kMaxEntries; ++c)
          cidWidths_[static_cast<uint32_t>(c)] = width;
        i += 3;
      } else {
        break;
      }
    }
  }
  spaceWidth_ = 0.25;
}

std::string_view PdfFont::compositeText(uint32_t code, int length) const {
  // The length is part of the key because the one-byte code 41 and the two-byte code 0041 (hex)
  // may have different texts.
  uint64_t key = (static_cast<uint64_t>(length) << 32) | code;
  auto it = compositeTexts_.find(key);
  // A view into the map stays good as the map grows, since its elements do not move. A view of
  // scratch_ lasts until the next text that does not fit in the cache, so callers of forEachGlyph
  // should copy a glyph's text if they keep it.
  if (it != compositeTexts_.end()) return it->second;
  std::string text;
  if (toUnicode_) text = toUnicode_->text(code, length).value_or(std::string());
  // Remembered for the codes a page uses; past the limit, worked out each time.
  if (compositeTexts_.size() >= PdfToUnicode::kMaxEntries) {
    scratch_ = std::move(text);
    return scratch_;
  }
  return compositeTexts_.emplace(key, std::move(text)).first->second;
}

void PdfFont::forEachGlyph(std::string_view bytes, const std::function<void(const PdfGlyph&)>& each) const {
  if (!composite_) {
    for (unsigned char code : bytes) {
      PdfGlyph g{simpleText_[code], simpleWidths_[code] * scale_, code == 32};
      each(g);
    }
    return;
  }
  for (size_t at = 0; at < bytes.size();) {
    int length = codespace_ ? codespace_->codeLength(bytes.substr(at)) : 0;
    if (length == 0) length = 2;
    // A string that ends in the middle of a code gives a shorter last code instead of a read past
    // the end.
    length = static_cast<int>(std::min<size_t>(static_cast<size_t>(length), bytes.size() - at));
    uint32_t code = 0;
    // The first byte is the highest: 01 41 (hex) becomes 321.
    for (int i = 0; i < length; ++i) code = (code << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    at += static_cast<size_t>(length);
    auto w = cidWidths_.find(code);
    std::string_view text = compositeText(code, length);
    PdfGlyph g{text, (w == cidWidths_.end() ? defaultWidth_ : w->second) * scale_, length == 1 && code == 32};
    each(g);
  }
}

}  // namespace formiqa
