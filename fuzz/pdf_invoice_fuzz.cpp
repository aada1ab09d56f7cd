// pdfText and invoiceFromPDF over any bytes: no fault, and an invoice number is a trimmed value.
#include "pdf_reader/pdf_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isTrimmed(char c) { return c == '.' || c == '-' || c == '_' || c == '/'; }

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view pdf(reinterpret_cast<const char*>(data), size);
  (void)formiqa::pdfText(pdf);
  std::string invoice = formiqa::invoiceFromPDF(pdf);
  if (invoice.empty()) return 0;
  if (isTrimmed(invoice.front()) || isTrimmed(invoice.back())) std::abort();
  if (lower(invoice) == "date" || lower(invoice) == "amount") std::abort();
  return 0;
}
