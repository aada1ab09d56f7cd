#pragma once
// One PDF to print made of many: the pages of each PDF added, in order, with a bookmark at the
// first page of each. qpdf reads and writes the files; nothing of the added PDFs is changed.
#include <expected>
#include <memory>
#include <string>

namespace formiqa {

class PdfMerger {
 public:
  PdfMerger();
  ~PdfMerger();
  PdfMerger(const PdfMerger&) = delete;
  PdfMerger& operator=(const PdfMerger&) = delete;

  // Adds the pages of the PDF held in `bytes` after those added before, with a bookmark titled
  // `bookmark` at its first page. A PDF that cannot be read (damaged, cut off, locked by a
  // password, without pages) adds nothing and fails with the reason, for the clerk.
  std::expected<void, std::string> add(std::string bytes, const std::string& bookmark);

  int files() const;
  int pages() const;

  // The merged PDF with its bookmarks. Fails with the reason when it cannot be written.
  std::expected<std::string, std::string> write();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace formiqa
