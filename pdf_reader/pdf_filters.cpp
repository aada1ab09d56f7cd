/*
 * Undoes stream encodings by running the data through a list of filters in order, with each step's
 * output replacing the data the next one reads. Flate data is inflated and then has its row
 * predictor undone, while the two ASCII forms are turned back into bytes in one pass. One cap
 * applies to each step, so an intermediate result that reaches it is cut before the next filter
 * sees it. An unknown filter name, or Flate data that gives nothing, ends the whole decode with no
 * value instead of a partly decoded one.
 */
#include "pdf_reader/pdf_filters.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace formiqa {
namespace {

// Room for the output: the first guess follows the input (text deflates to about a
// quarter), then it doubles, never past the cap.
size_t outputRoom(size_t now, size_t rawSize, size_t cap) {
  // With 3000 bytes of input the sizes run 12000, 24000, 48000 and so on; an input under 1 KiB
  // starts at 4 KiB.
  return std::min(cap, now == 0 ? std::max<size_t>(4 << 10, rawSize * 4) : now * 2);
}

// A missing dictionary, a missing key and a value that is not a number all give the fallback, so
// callers need to clamp just the numbers that are present.
int paramInt(const PdfDict* params, std::string_view key, int otherwise) {
  const PdfObject* v = params ? params->find(key) : nullptr;
  return v && v->number() ? pdfInt(v) : otherwise;
}

// Undoes a PNG (10-15) or TIFF (2) predictor; other values leave the data as it is. PNG
// data shorter than one row gives nothing.
std::optional<std::string> unpredict(std::string data, const PdfDict* params) {
  int predictor = paramInt(params, "Predictor", 1);
  if (predictor < 2) return data;
  int colors = std::clamp(paramInt(params, "Colors", 1), 1, 32);
  int bits = std::clamp(paramInt(params, "BitsPerComponent", 8), 1, 16);
  int columns = std::clamp(paramInt(params, "Columns", 1), 1, 1 << 20);
  // The distance in bytes to the same sample of the pixel on the left, at least 1 when pixels are
  // smaller than a byte. Three 8-bit colors give 3; one 1-bit color gives 1.
  size_t pixel = std::max<size_t>(1, static_cast<size_t>(colors * bits + 7) / 8);
  size_t row = (static_cast<size_t>(colors) * bits * columns + 7) / 8;
  std::string out;
  if (predictor == 2) {
    if (bits != 8) return data;
    // Works in place from left to right, so the byte added from the left is already restored. The
    // first pixel of a row has no left neighbour and stays as stored.
    for (size_t at = 0; at < data.size(); ++at)
      if (at % row >= pixel) data[at] = static_cast<char>(data[at] + data[at - pixel]);
    return data;
  }
  if (row >= data.size()) return std::nullopt;  // the parameters alone never size a buffer
  // The row above the first one counts as all zeros.
  std::string previous(row, '\0');
  // Each stored row is a type byte followed by `row` bytes, hence the step of row + 1. The type
  // byte picks the arithmetic, whatever the exact Predictor value was. An incomplete last row
  // fails the loop condition and is dropped.
  for (size_t at = 0; at + 1 + row <= data.size(); at += row + 1) {
    unsigned type = static_cast<unsigned char>(data[at]);
    std::string line = data.substr(at + 1, row);
    for (size_t i = 0; i < row; ++i) {
      int left = i >= pixel ? static_cast<unsigned char>(line[i - pixel]) : 0;
      int up = static_cast<unsigned char>(previous[i]);
      int upLeft = i >= pixel ? static_cast<unsigned char>(previous[i - pixel]) : 0;
      int add = 0;
      switch (type) {
        case 1: add = left; break;
        case 2: add = up; break;
        case 3: add = (left + up) / 2; break;
        case 4: {
          // Paeth: takes whichever neighbour is closest to left + up - upLeft, with ties going to
          // left, then up. For left 15, up 20 and upLeft 10, p is 25 and the distances are 10, 5
          // and 15, so up is added.
          int p = left + up - upLeft;
          int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
          add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default: break;
      }
      line[i] = static_cast<char>(static_cast<unsigned char>(line[i]) + add);
    }
    out += line;
    previous = std::move(line);
  }
  return out;
}

std::string ascii85(std::string_view raw, size_t cap) {
  std::string out;
  uint32_t group = 0;
  int count = 0;
  auto flush = [&](int bytes) {
    for (int i = 0; i < bytes && out.size() < cap; ++i) out += static_cast<char>(group >> (24 - 8 * i));
  };
  for (size_t i = 0; i < raw.size() && out.size() < cap; ++i) {
    char c = raw[i];
    if (c == '~') break;
    // Stands for four zero bytes, but just between groups; inside a group it lies above 'u' and is
    // skipped below like other stray characters.
    if (c == 'z' && count == 0) {
      group = 0;
      flush(4);
      continue;
    }
    if (c < '!' || c > 'u') continue;
    group = group * 85 + static_cast<uint32_t>(c - '!');
    if (++count == 5) {
      flush(4);
      group = 0;
      count = 0;
    }
  }
  // A short last group of n characters gives n - 1 bytes; a lone character gives none. Padding
  // with the highest digit, 84, makes up for the digits cut off: "/c" is 14 and 66, and padded so
  // its top byte is 46, where zeros would give 45.
  if (count > 1) {
    for (int i = count; i < 5; ++i) group = group * 85 + 84;
    flush(count - 1);
  }
  return out;
}

}  // namespace

std::optional<std::string> pdfInflate(std::string_view raw, size_t cap) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::bad_alloc();
  // Releases zlib's state on each way out, including the throw inside the loop.
  struct Ender {
    z_stream* zs;
    ~Ender() { inflateEnd(zs); }
  } ender{&zs};
  std::string out;
  size_t produced = 0, fed = 0;
  while (produced < cap) {
    if (produced == out.size()) out.resize(outputRoom(out.size(), raw.size(), cap));
    // zlib counts input in a 32-bit field on common platforms, so longer data is handed over in
    // pieces, the next one when the last is used up.
    if (zs.avail_in == 0 && fed < raw.size()) {
      size_t n = std::min<size_t>(raw.size() - fed, UINT_MAX);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + fed));
      zs.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    // The end, damage (bad header, preset dictionary, bad data or checksum) or the input
    // used up (Z_BUF_ERROR: there is always room for output here).
    if (rc != Z_OK) break;
  }
  if (produced == 0) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<std::string> pdfDecode(std::string_view raw, const std::vector<PdfFilter>& filters, size_t cap) {
  // Without filters the copy is itself the output and is cut to the cap. With filters the encoded
  // bytes are kept whole, since the cap is on what comes out.
  std::string data(raw.substr(0, std::min(raw.size(), filters.empty() ? cap : raw.size())));
  for (const PdfFilter& f : filters) {
    if (f.name == "FlateDecode" || f.name == "Fl") {
      std::optional<std::string> inflated = pdfInflate(data, cap);
      if (!inflated) return std::nullopt;
      std::optional<std::string> unpredicted = unpredict(std::move(*inflated), f.params);
      if (!unpredicted) return std::nullopt;
      data = std::move(*unpredicted);
    } else if (f.name == "ASCIIHexDecode" || f.name == "AHx") {
      data = hexBytes(data, cap);
    } else if (f.name == "ASCII85Decode" || f.name == "A85") {
      data = ascii85(data, cap);
    } else {
      return std::nullopt;
    }
    if (data.size() > cap) data.resize(cap);
  }
  return data;
}

}  // namespace formiqa
