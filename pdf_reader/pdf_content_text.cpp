/*
 * Runs PDF content operators as far as needed to know where each glyph lands. run gathers operands
 * until a keyword comes and hands both to operate, which changes the text state or the matrices,
 * or shows a string. show works out each glyph's place through the text matrix and then the
 * current matrix, and passes it to the layout. drawForm calls run again for a form's content, so
 * nested streams draw on the same budget, fonts and state.
 */
#include "pdf_reader/pdf_content_text.h"

#include <cmath>

namespace formiqa {
namespace {

constexpr int kMaxFormDepth = 8;
constexpr size_t kMaxSavedStates = 64;
constexpr size_t kMaxFonts = 256;
constexpr size_t kMaxOperands = 64;

// Applies m first and n second, so a new transform goes on the left. Moving by (10, 0) and then
// scaling by 2 gives e = 10 * 2 = 20.
PdfMatrix multiply(const PdfMatrix& m, const PdfMatrix& n) {
  return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// Counts from the last operand, and a missing one reads as 0: after a lone 5, Td moves by (0, 5).
double num(const std::vector<PdfObject>& operands, size_t fromEnd) {
  if (fromEnd >= operands.size()) return 0;
  return pdfNumber(&operands[operands.size() - 1 - fromEnd]);
}

PdfMatrix matrixFrom(const std::vector<PdfObject>& operands) {
  return {num(operands, 5), num(operands, 4), num(operands, 3), num(operands, 2), num(operands, 1), num(operands, 0)};
}

PdfMatrix matrixFrom(PdfFile& file, const PdfObject& array) {
  const PdfArray* a = array.array();
  // Anything but six entries gives the identity, so a form without a Matrix is drawn in the
  // caller's coordinates.
  if (!a || a->size() != 6) return {};
  double v[6];
  for (size_t i = 0; i < 6; ++i) v[i] = pdfNumber(&file.resolve((*a)[i]));
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

}  // namespace

void PdfContentText::beginPage() {
  // Reset for each page but not for each stream, because a page's streams continue one another.
  // fonts_ is kept for the pages that follow.
  ctm_ = {};
  saved_.clear();
  text_ = {};
}

void PdfContentText::run(std::string_view content, const PdfDict* resources, int depth) {
  PdfReader reader(content);
  std::vector<PdfObject> operands;
  while (!reader.atEnd() && !budget_.spent() && !layout_.full()) {
    PdfObject o = reader.read();
    const PdfKeyword* keyword = o.keyword();
    if (!keyword) {
      // Operators take their operands from the end and use six at most, so dropping the oldest
      // costs them nothing.
      if (operands.size() >= kMaxOperands) operands.erase(operands.begin());
      operands.push_back(std::move(o));
      continue;
    }
    --budget_.steps;
    if (keyword->word == "BI") {  // inline image: its dictionary, "ID", its data, "EI"
      while (!reader.atEnd()) {
        PdfObject item = reader.read();
        // What follows ID is raw image data; read as tokens, it could yield false operators.
        if (item.keyword() && item.keyword()->word == "ID") break;
      }
      reader.skipInlineImage();
    } else {
      operate(keyword->word, operands, resources, depth);
    }
    operands.clear();
  }
}

void PdfContentText::operate(std::string_view op, std::vector<PdfObject>& operands, const PdfDict* resources,
                             int depth) {
  if (op == "Tj" || op == "'" || op == "\"") {
    if (op == "\"") {
      text_.wordSpacing = num(operands, 2);
      text_.charSpacing = num(operands, 1);
    }
    if (op != "Tj") nextLine(0, -text_.leading);
    if (!operands.empty() && operands.back().string()) show(*operands.back().string());
  } else if (op == "TJ") {
    if (!operands.empty() && operands.back().array()) showArray(*operands.back().array());
  } else if (op == "Td") {
    nextLine(num(operands, 1), num(operands, 0));
  } else if (op == "TD") {
    // The leading is the downward step, hence the sign: 0 -14 TD sets it to 14, and each later T*
    // moves by -14 again.
    text_.leading = -num(operands, 0);
    nextLine(num(operands, 1), num(operands, 0));
  } else if (op == "T*") {
    nextLine(0, -text_.leading);
  } else if (op == "Tm") {
    text_.tm = text_.tlm = matrixFrom(operands);
  } else if (op == "BT") {
    text_.tm = text_.tlm = {};
  } else if (op == "Tf") {
    if (operands.size() >= 2) setFont(resources, operands[operands.size() - 2], num(operands, 0));
  } else if (op == "TL") {
    text_.leading = num(operands, 0);
  } else if (op == "Tc") {
    text_.charSpacing = num(operands, 0);
  } else if (op == "Tw") {
    text_.wordSpacing = num(operands, 0);
  } else if (op == "Tz") {
    text_.scale = num(operands, 0) / 100;
  } else if (op == "Ts") {
    text_.rise = num(operands, 0);
  } else if (op == "cm") {
    ctm_ = multiply(matrixFrom(operands), ctm_);
  } else if (op == "q") {
    if (saved_.size() < kMaxSavedStates) saved_.push_back(ctm_);
  } else if (op == "Q") {
    if (!saved_.empty()) {
      ctm_ = saved_.back();
      saved_.pop_back();
    }
  } else if (op == "Do") {
    if (!operands.empty()) drawForm(resources, operands.back(), depth);
  }
}

void PdfContentText::nextLine(double tx, double ty) {
  // The offset counts in the line's own coordinates: after a Tm that scales by 2, 0 -10 Td moves
  // 20 units down.
  text_.tlm = multiply(PdfMatrix{1, 0, 0, 1, tx, ty}, text_.tlm);
  text_.tm = text_.tlm;
}

void PdfContentText::setFont(const PdfDict* resources, const PdfObject& name, double size) {
  text_.size = size;
  // Cleared first, so that a font that cannot be found leaves show with nothing to do instead of
  // using the previous font.
  text_.font = nullptr;
  if (!name.name()) return;
  const PdfObject& font = file_.get(file_.get(resources, "Font").dict(), name.name()->text);
  if (!font.dict()) return;
  // The key is the object's address, which holds because PdfFile keeps loaded objects in place.
  // std::map keeps its elements in place too, so text_.font survives later additions.
  auto it = fonts_.find(&font);
  if (it == fonts_.end()) {
    if (fonts_.size() >= kMaxFonts) return;
    it = fonts_.emplace(&font, PdfFont::load(file_, font)).first;
  }
  text_.font = &it->second;
}

void PdfContentText::show(const std::string& bytes) {
  if (!text_.font) return;
  text_.font->forEachGlyph(bytes, [&](const PdfGlyph& g) {
    if (budget_.steps == 0) return;
    --budget_.steps;
    PdfMatrix trm = multiply(text_.tm, ctm_);
    double xScale = std::hypot(trm.a, trm.b);
    // A width of 0.5 at size 12 with character spacing 1 and scale 1 advances 0.5 * 12 + 1 = 7
    // units.
    double advance = (g.width * text_.size + text_.charSpacing + (g.wordSpace ? text_.wordSpacing : 0)) * text_.scale;
    PlacedGlyph placed;
    placed.text = g.text;
    placed.start = {trm.e, trm.f};
    // A matrix that flattens the x axis has no direction to divide out, so the glyph is taken as
    // running to the right.
    placed.direction = xScale > 0 ? PdfPoint{trm.a / xScale, trm.b / xScale} : PdfPoint{1, 0};
    placed.size = text_.size * std::hypot(trm.c, trm.d);
    placed.spaceGap = 0.5 * text_.font->spaceWidth() * std::fabs(text_.size * text_.scale) * xScale;
    text_.tm = multiply(PdfMatrix{1, 0, 0, 1, advance, 0}, text_.tm);
    PdfMatrix after = multiply(text_.tm, ctm_);
    placed.end = {after.e, after.f};
    layout_.add(placed);
  });
}

void PdfContentText::showArray(const PdfArray& items) {
  for (const PdfObject& item : items) {
    if (const std::string* s = item.string()) {
      show(*s);
    } else if (item.number()) {
      // Numbers are thousandths of the font size, and positive ones pull back: 250 at size 12 and
      // scale 1 moves by -3.
      double tx = -pdfNumber(&item) / 1000 * text_.size * text_.scale;
      text_.tm = multiply(PdfMatrix{1, 0, 0, 1, tx, 0}, text_.tm);
    }
  }
}

void PdfContentText::drawForm(const PdfDict* resources, const PdfObject& name, int depth) {
  if (!name.name() || depth >= kMaxFormDepth) return;
  const PdfObject& xobject = file_.get(file_.get(resources, "XObject").dict(), name.name()->text);
  const PdfStream* form = xobject.stream();
  // formsRunning_ stops a form that draws itself, directly or through another form.
  if (!form || !file_.get(&form->dict, "Subtype").isName("Form") || formsRunning_.count(form)) return;
  std::optional<std::string> content = file_.decode(*form);
  if (!content) return;
  const PdfDict* formResources = file_.get(&form->dict, "Resources").dict();
  PdfMatrix savedCtm = ctm_;
  size_t savedDepth = saved_.size();
  TextState savedText = text_;
  ctm_ = multiply(matrixFrom(file_, file_.get(&form->dict, "Matrix")), ctm_);
  formsRunning_.insert(form);
  run(*content, formResources ? formResources : resources, depth + 1);
  formsRunning_.erase(form);
  ctm_ = savedCtm;
  // Drops matrices the form saved and never restored, so that the caller's next Q gets its own.
  saved_.resize(std::min(saved_.size(), savedDepth));
  text_ = savedText;
}

}  // namespace formiqa
