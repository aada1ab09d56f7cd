/*
 * Walks a PDF's page tree depth first and gathers the text its pages draw. pdfPageText opens the
 * file, makes a capped layout and gives both, with one budget, to a PageWalk. Its visit goes down
 * through /Kids to the leaves, and page runs each leaf's decoded content streams, whose text
 * collects in the shared layout. All of this happens inside the try, so an exception leaves the
 * noexcept function as an error string.
 */
#include "pdf_reader/pdf_page_text.h"

#include <exception>
#include <set>

#include "pdf_reader/pdf_content_text.h"
#include "pdf_reader/pdf_file.h"
#include "pdf_reader/pdf_text_layout.h"

namespace formiqa {
namespace {

constexpr int kMaxTreeDepth = 32;
constexpr int kMaxPages = 2000;

class PageWalk {
 public:
  PageWalk(PdfFile& file, PdfBudget& budget, PdfTextLayout& layout)
      : file_(file), budget_(budget), layout_(layout), content_(file, budget, layout) {}

  // A page tree node and everything under it; pages inherit /Resources from their parents.
  void visit(const PdfObject& node, const PdfDict* inherited, int depth) {
    const PdfDict* dict = node.dict();
    if (!dict || depth > kMaxTreeDepth || pages_ >= kMaxPages || budget_.spent() || layout_.full()) return;
    if (!seen_.insert(dict).second) return;  // a node met twice: a cycle or a shared kid
    const PdfDict* resources = file_.get(dict, "Resources").dict();
    if (!resources) resources = inherited;
    const PdfObject& kids = file_.get(dict, "Kids");
    // A node with a /Kids array is an inner node unless its /Type says Page, so a missing or odd
    // /Type still leads down to the pages.
    if (const PdfArray* list = kids.array(); list && !file_.get(dict, "Type").isName("Page")) {
      for (const PdfObject& kid : *list) visit(file_.resolve(kid), resources, depth + 1);
      return;
    }
    ++pages_;
    page(dict, resources);
  }

 private:
  // The page's content streams one at a time, so one decoded stream is held at once.
  void page(const PdfDict* dict, const PdfDict* resources) {
    const PdfObject& contents = file_.get(dict, "Contents");
    auto run = [&](const PdfObject& o) {
      // A part that is no stream or does not decode is skipped, and the parts after it still run.
      if (const PdfStream* s = o.stream())
        if (auto decoded = file_.decode(*s)) content_.runStream(*decoded, resources);
    };
    content_.beginPage();
    run(contents);
    if (const PdfArray* parts = contents.array())
      for (const PdfObject& part : *parts) run(file_.resolve(part));
    content_.endPage();
  }

  PdfFile& file_;
  PdfBudget& budget_;
  PdfTextLayout& layout_;
  PdfContentText content_;
  // Keyed by the dictionary's address, which identifies a node only while file_ keeps the object
  // in place.
  std::set<const PdfDict*> seen_;
  int pages_ = 0;
};

}  // namespace

std::expected<std::string, std::string> pdfPageText(std::string_view pdf) noexcept {
  PdfBudget budget;
  return pdfPageText(pdf, budget);
}

std::expected<std::string, std::string> pdfPageText(std::string_view pdf, PdfBudget& budget) noexcept {
  try {
    PdfFile file(pdf, budget);
    PdfTextLayout layout(kPdfPageTextCap);
    PageWalk walk(file, budget, layout);
    const PdfObject& catalog = file.catalog();
    walk.visit(file.get(catalog.dict(), "Pages"), nullptr, 0);
    return layout.text();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("PDF page text: ") + e.what());
  } catch (...) {
    return std::unexpected("PDF page text: unknown error");
  }
}

}  // namespace formiqa
