#pragma once
// The stream filters EXP PDFs use: Flate (with PNG or TIFF predictors), ASCIIHex and ASCII85.
// Output is capped: a stream that would decode to more stops at the cap, and damaged data
// keeps what came out before the damage.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_reader/pdf_objects.h"

namespace formiqa {

struct PdfFilter {
  std::string name;
  const PdfDict* params = nullptr;  // DecodeParms of this filter, if any
};

// The decoded data, at most `cap` bytes; none when a filter is one these readers do not
// know (images and the like) or the data gives nothing at all. Memory follows the data, never
// the parameters alone: a predictor row longer than the data there is gives nothing.
std::optional<std::string> pdfDecode(std::string_view raw, const std::vector<PdfFilter>& filters, size_t cap);

// zlib data inflated up to `cap` bytes; damaged data keeps what came out before the damage.
// None when nothing came out at all.
std::optional<std::string> pdfInflate(std::string_view raw, size_t cap);

}  // namespace formiqa
