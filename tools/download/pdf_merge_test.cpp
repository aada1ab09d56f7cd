// Merging PDFs with qpdf: pages in order, a bookmark at each PDF's first page, and PDFs that cannot
// be read left out whole with a reason.
#define POINTERHOLDER_TRANSITION 4

#include "tools/download/pdf_merge.h"

#include "common/file_writes.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace formiqa {
namespace {

namespace fs = std::filesystem;

// The three parent steps drop the file name, then download, then tools, which leaves the directory
// that holds tests.
const fs::path kCorpus = fs::path(__FILE__).parent_path().parent_path().parent_path() / "tests/fixtures/pdfs";

// Both a failed read and a result without content throw, so a missing fixture is not mistaken for
// a PDF that the merger refuses.
std::string fixture(const std::string& name) {
  auto bytes = readWholeFile(kCorpus / name);
  if (!bytes || !*bytes) throw std::runtime_error("missing fixture " + name);
  return **bytes;
}

// What a reader finds in a merged PDF: its page count, and each bookmark's title and page (from 0).
struct Read {
  int pages = 0;
  std::vector<std::pair<std::string, int>> bookmarks;
};

// Parses the merged bytes afresh, so the tests see what was written and not the merger's own
// counts. `bytes` must stay alive while `pdf` is in use, as qpdf reads from that memory.
Read readBack(const std::string& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("merged", bytes.data(), bytes.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  Read read{static_cast<int>(pages.size()), {}};
  QPDFOutlineDocumentHelper outlines(pdf);
  for (QPDFOutlineObjectHelper& item : outlines.getTopLevelOutlines()) {
    QPDFObjectHandle page = item.getDestPage();
    // Stays -1 when the bookmark's destination is no page of this file, which no expected list
    // contains.
    int index = -1;
    // Pages are matched by object and generation number, which identify an object within one PDF.
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i].getObjectHandle().getObjGen() == page.getObjGen()) index = static_cast<int>(i);
    read.bookmarks.emplace_back(item.getTitle(), index);
  }
  return read;
}

TEST(PdfMerge, PagesFollowInOrderWithABookmarkAtEachPdfsFirstPage) {
  // A two-page PDF made by the merger itself shows that a bookmark points at its PDF's first page.
  PdfMerger two;
  ASSERT_TRUE(two.add(fixture("chromium.pdf"), "a"));
  ASSERT_TRUE(two.add(fixture("libreoffice.pdf"), "b"));
  auto twoPages = two.write();
  ASSERT_TRUE(twoPages) << twoPages.error();

  PdfMerger merger;
  ASSERT_TRUE(merger.add(fixture("pdf-lib.pdf"), "KTR-1 — 0002859-138585-2026"));
  ASSERT_TRUE(merger.add(*twoPages, "ইনভয়েস ৭ — 0002859-138586-2026"));
  ASSERT_TRUE(merger.add(fixture("pdfkit-truetype.pdf"), "EXP 0002859-138587-2026"));
  EXPECT_EQ(merger.files(), 3);
  // One page, then the two-page PDF, then one page: 1 + 2 + 1.
  EXPECT_EQ(merger.pages(), 4);
  auto merged = merger.write();
  ASSERT_TRUE(merged) << merged.error();

  Read read = readBack(*merged);
  EXPECT_EQ(read.pages, 4);
  // The second PDF takes pages 1 and 2, so the third starts at 3. The bookmarks "a" and "b" inside
  // the two-page PDF are not carried over.
  std::vector<std::pair<std::string, int>> expected = {
      {"KTR-1 — 0002859-138585-2026", 0}, {"ইনভয়েস ৭ — 0002859-138586-2026", 1}, {"EXP 0002859-138587-2026", 3}};
  EXPECT_EQ(read.bookmarks, expected);
}

TEST(PdfMerge, APdfThatCannotBeReadIsLeftOutWhole) {
  std::string good = fixture("chromium.pdf");
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"not a PDF", "<html>Session expired</html>"},
      {"empty", ""},
      {"cut off in its first object", good.substr(0, 400)},
      {"no pages", "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
                   "trailer<</Root 1 0 R>>\n%%EOF\n"},
  };
  // The bad PDF goes between two good ones: a page or bookmark left behind by it would move "last"
  // away from page 1 or add an entry. It also shows that the merger can still be used after a
  // refusal.
  for (const Case& bad : cases) {
    PdfMerger merger;
    ASSERT_TRUE(merger.add(good, "first"));
    auto added = merger.add(bad.bytes, "bad");
    // This must end the test when it fails, because error() may be read only if add() did not
    // succeed.
    ASSERT_FALSE(added) << bad.what;
    EXPECT_FALSE(added.error().empty()) << bad.what;
    ASSERT_TRUE(merger.add(good, "last")) << bad.what;
    EXPECT_EQ(merger.files(), 2) << bad.what;
    auto merged = merger.write();
    ASSERT_TRUE(merged) << bad.what << ": " << merged.error();
    Read read = readBack(*merged);
    EXPECT_EQ(read.pages, 2) << bad.what;
    std::vector<std::pair<std::string, int>> expected = {{"first", 0}, {"last", 1}};
    EXPECT_EQ(read.bookmarks, expected) << bad.what;
  }
}

}  // namespace
}  // namespace formiqa
