#pragma once
// Runs a page's content streams for their text: the text and graphics state operators that
// place glyphs (BT, Tf, Td, TD, Tm, T*, TL, Tc, Tw, Tz, Ts, Tj, TJ, ', ", cm, q, Q), form
// XObjects (Do) and inline images (passed over). Glyphs go to a PdfTextLayout.
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "pdf_reader/pdf_file.h"
#include "pdf_reader/pdf_font.h"
#include "pdf_reader/pdf_text_layout.h"

namespace formiqa {

struct PdfMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

class PdfContentText {
 public:
  PdfContentText(PdfFile& file, PdfBudget& budget, PdfTextLayout& layout)
      : file_(file), budget_(budget), layout_(layout) {}

  // One page: beginPage, each of its content streams in order, endPage.
  void beginPage();
  void runStream(std::string_view content, const PdfDict* resources) { run(content, resources, 0); }
  void endPage() { layout_.endPage(); }

 private:
  struct TextState {
    PdfMatrix tm, tlm;
    double charSpacing = 0, wordSpacing = 0, scale = 1, leading = 0, rise = 0, size = 0;
    const PdfFont* font = nullptr;
  };

  void run(std::string_view content, const PdfDict* resources, int depth);
  void operate(std::string_view op, std::vector<PdfObject>& operands, const PdfDict* resources, int depth);
  void show(const std::string& bytes);
  void showArray(const PdfArray& items);
  void nextLine(double tx, double ty);
  void setFont(const PdfDict* resources, const PdfObject& name, double size);
  void drawForm(const PdfDict* resources, const PdfObject& name, int depth);

  PdfFile& file_;
  PdfBudget& budget_;
  PdfTextLayout& layout_;
  PdfMatrix ctm_;
  std::vector<PdfMatrix> saved_;
  TextState text_;
  std::map<const PdfObject*, PdfFont> fonts_;
  std::set<const PdfStream*> formsRunning_;
};

}  // namespace formiqa
