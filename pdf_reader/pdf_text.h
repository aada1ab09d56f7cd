#pragma once
// Text and invoice number of an EXP PDF held in memory. Not a PDF parser: only the
// literal strings shown in the content streams are read; cross-reference table,
// objects, fonts and encodings are never looked at.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace formiqa {

// At most this much of one stream's decompressed data is read; the rest is ignored.
inline constexpr size_t kPdfStreamCap = 8u << 20;
// At most this much data of all the streams of one PDF together is read for its literal
// strings; later streams are passed over.
inline constexpr size_t kPdfTextTotalCap = 64u << 20;

// The text of one literal-string token, parentheses included: "\(", "\)" and "\\" become
// the character, "\n", "\r" and "\t" one space; any other backslash stays as it stands.
std::string pdfUnescape(std::string_view token);

// The text shown by the PDF's content streams (possibly empty). Unreadable parts add
// nothing; an error comes back only when the extractor itself failed (memory).
std::expected<std::string, std::string> pdfText(std::string_view pdf) noexcept;

// The first invoice number in a text (white space runs count as one space), trimmed of
// ".-_/" at both ends; "" when there is none or the first one is "date" or "amount".
std::string invoiceInText(std::string text);

// The invoice number printed in the PDF, or "" when none is found or reading failed. The
// literal strings are read first; when they give no number, the pages' text as a viewer
// shows it (pdfPageText: hexadecimal strings, font encodings, ToUnicode CMaps, object
// streams) is searched the same way.
std::string invoiceFromPDF(std::string_view pdf) noexcept;

}  // namespace formiqa
