#pragma once
// The text of a PDF read as a viewer reads it: through the cross-reference data to the page
// tree, each page's content streams with its fonts (encodings, ToUnicode CMaps, widths),
// laid out in lines. Work and memory are bounded (PdfBudget, kPdfStreamCap per stream).
#include <expected>
#include <string>
#include <string_view>

namespace formiqa {

// At most this much text is gathered from one PDF.
inline constexpr size_t kPdfPageTextCap = 1u << 20;

// The pages' text, a line break between lines and after each page (possibly empty).
// Unreadable parts add nothing; an error comes back only when the reader itself failed.
std::expected<std::string, std::string> pdfPageText(std::string_view pdf) noexcept;

struct PdfBudget;
// The same within `budget`, which shows afterwards what the reading spent.
std::expected<std::string, std::string> pdfPageText(std::string_view pdf, PdfBudget& budget) noexcept;

}  // namespace formiqa
