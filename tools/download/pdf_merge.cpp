// qpdf's headers without its old PointerHolder: std::shared_ptr throughout.
#define POINTERHOLDER_TRANSITION 4

#include "tools/download/pdf_merge.h"

#include "common/utf8_text.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <vector>

namespace formiqa {

namespace {

constexpr size_t kReasonKept = 160;

struct Bookmark {
  std::string title;
  int firstPage = 0;  // zero-based, in the merged PDF
};

// The reason qpdf gives, without the "memory buffer" description it puts in front.
std::string readingFailure(const std::exception& fault) {
  std::string reason = fault.what();
  if (size_t colon = reason.find(": "); reason.starts_with("memory") && colon != std::string::npos)
    reason = reason.substr(colon + 2);
  return "cannot be read as a PDF (" + firstChars(reason, kReasonKept) + ")";
}

// Reads every page's content through its filters: a PDF whose page tree or content streams are
// damaged fails here rather than in the merged file.
void readEveryPage(std::vector<QPDFPageObjectHelper>& pages) {
  for (QPDFPageObjectHelper& page : pages) {
    Pl_Discard discard;
    page.pipeContents(&discard);
  }
}

QPDFObjectHandle outlineItem(QPDF& merged, const Bookmark& mark, QPDFObjectHandle& outlines,
                             std::vector<QPDFPageObjectHelper>& pages) {
  QPDFObjectHandle item = merged.makeIndirectObject(QPDFObjectHandle::newDictionary());
  item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(mark.title));
  item.replaceKey("/Parent", outlines);
  item.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                               pages[mark.firstPage].getObjectHandle(), QPDFObjectHandle::newName("/Fit")}));
  return item;
}

// The document outline: one item per added PDF, in order, at its first page; shown when the file opens.
void addOutline(QPDF& merged, const std::vector<Bookmark>& marks) {
  if (marks.empty()) return;
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(merged).getAllPages();
  QPDFObjectHandle outlines = merged.makeIndirectObject(QPDFObjectHandle::newDictionary());
  outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
  std::vector<QPDFObjectHandle> items;
  for (const Bookmark& mark : marks) items.push_back(outlineItem(merged, mark, outlines, pages));
  for (size_t i = 1; i < items.size(); ++i) {
    items[i - 1].replaceKey("/Next", items[i]);
    items[i].replaceKey("/Prev", items[i - 1]);
  }
  outlines.replaceKey("/First", items.front());
  outlines.replaceKey("/Last", items.back());
  outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
  QPDFObjectHandle root = merged.getRoot();
  root.replaceKey("/Outlines", outlines);
  root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

}  // namespace

// qpdf reads an added PDF's objects from its buffer until the merged file is written: each added
// PDF and its bytes live as long as the merger.
struct PdfMerger::State {
  QPDF merged;
  std::vector<std::unique_ptr<std::string>> buffers;
  std::vector<std::unique_ptr<QPDF>> sources;
  std::vector<Bookmark> marks;
  int pages = 0;
};

PdfMerger::PdfMerger() : state_(std::make_unique<State>()) {
  state_->merged.setSuppressWarnings(true);
  state_->merged.emptyPDF();
}

PdfMerger::~PdfMerger() = default;

std::expected<void, std::string> PdfMerger::add(std::string bytes, const std::string& bookmark) {
  auto buffer = std::make_unique<std::string>(std::move(bytes));
  auto source = std::make_unique<QPDF>();
  std::vector<QPDFPageObjectHelper> pages;
  try {
    source->setSuppressWarnings(true);
    source->processMemoryFile("memory", buffer->data(), buffer->size());
    pages = QPDFPageDocumentHelper(*source).getAllPages();
    readEveryPage(pages);
  } catch (const std::exception& fault) {
    return std::unexpected(readingFailure(fault));
  }
  if (pages.empty()) return std::unexpected("has no pages");
  QPDFPageDocumentHelper merged(state_->merged);
  try {
    for (QPDFPageObjectHelper& page : pages) merged.addPage(page, false);
  } catch (const std::exception& fault) {
    // Pages of this PDF already added are taken out again: the merged file holds whole PDFs only.
    std::vector<QPDFPageObjectHelper> all = merged.getAllPages();
    for (size_t i = all.size(); i > static_cast<size_t>(state_->pages); --i) merged.removePage(all[i - 1]);
    return std::unexpected(readingFailure(fault));
  }
  state_->marks.push_back({bookmark, state_->pages});
  state_->pages += static_cast<int>(pages.size());
  state_->buffers.push_back(std::move(buffer));
  state_->sources.push_back(std::move(source));
  return {};
}

int PdfMerger::files() const { return static_cast<int>(state_->marks.size()); }

int PdfMerger::pages() const { return state_->pages; }

std::expected<std::string, std::string> PdfMerger::write() {
  try {
    addOutline(state_->merged, state_->marks);
    QPDFWriter writer(state_->merged);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
  } catch (const std::exception& fault) {
    return std::unexpected("The merged PDF could not be made: " + firstChars(fault.what(), kReasonKept));
  }
}

}  // namespace formiqa
