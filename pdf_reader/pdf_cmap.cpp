/*
 * Reads a ToUnicode CMap into tables and answers look-ups from them. parse walks the program token
 * by token, and inside a block it reads entries until one begins with something other than a
 * string, normally the closing keyword. codeLength tells how many bytes the next code takes, and
 * text maps that code, trying single mappings before ranges. The byte length belongs to a code's
 * identity throughout, so it is stored and compared along with the value.
 */
#include "pdf_reader/pdf_cmap.h"

#include <algorithm>

#include "pdf_reader/pdf_encodings.h"
#include "pdf_reader/pdf_objects.h"

namespace formiqa {
namespace {

uint32_t codeOf(std::string_view bytes) {
  uint32_t v = 0;
  for (char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

// The length sits above the 32 code bits, so codes of equal value but different length stay apart:
// byte 41 gives 0x100000041, bytes 00 41 give 0x200000041.
uint64_t keyOf(uint32_t code, int length) { return (static_cast<uint64_t>(length) << 32) | code; }

// A destination string: UTF-16BE; a lone byte is taken as the character itself.
std::u16string utf16(const std::string& bytes) {
  std::u16string out;
  if (bytes.size() == 1) return std::u16string(1, static_cast<unsigned char>(bytes[0]));
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
  return out;
}

std::string utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner is no character and is dropped.
      continue;
    }
    appendUtf8(out, c);
  }
  return out;
}

bool isKeyword(const PdfObject& o, std::string_view word) { return o.keyword() && o.keyword()->word == word; }

}  // namespace

void PdfToUnicode::addChar(std::string_view src, std::u16string dst) {
  if (src.empty() || src.size() > 4 || entries_ >= kMaxEntries) return;
  ++entries_;
  // A later mapping of the same code replaces the earlier one, yet both count towards kMaxEntries.
  chars_[keyOf(codeOf(src), static_cast<int>(src.size()))] = std::move(dst);
}

void PdfToUnicode::addRange(std::string_view lo, std::string_view hi, std::u16string start,
                            std::vector<std::u16string> list) {
  if (lo.empty() || lo.size() > 4 || lo.size() != hi.size() || entries_ >= kMaxEntries) return;
  uint32_t a = codeOf(lo), b = codeOf(hi);
  if (a > b) return;
  ++entries_;
  ranges_.push_back({a, b, static_cast<int>(lo.size()), std::move(start), std::move(list)});
}

PdfToUnicode PdfToUnicode::parse(std::string_view program) {
  PdfToUnicode cmap;
  PdfReader reader(program);
  while (!reader.atEnd() && cmap.entries_ < kMaxEntries) {
    PdfObject o = reader.read();
    if (isKeyword(o, "begincodespacerange")) {
      while (!reader.atEnd()) {
        PdfObject lo = reader.read();
        if (!lo.string()) break;
        PdfObject hi = reader.read();
        if (!hi.string() || lo.string()->empty() || lo.string()->size() > 4 || hi.string()->size() != lo.string()->size())
          continue;
        if (cmap.spaces_.size() < 64)
          cmap.spaces_.push_back({codeOf(*lo.string()), codeOf(*hi.string()), static_cast<int>(lo.string()->size())});
      }
    } else if (isKeyword(o, "beginbfchar")) {
      while (!reader.atEnd()) {
        PdfObject src = reader.read();
        if (!src.string()) break;
        PdfObject dst = reader.read();
        if (dst.string()) cmap.addChar(*src.string(), utf16(*dst.string()));
        else if (dst.name()) {
          std::string text = pdfGlyphNameText(dst.name()->text);
          std::u16string u;
          for (unsigned char c : text) u += c;  // names give ASCII here; others are rare
          if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x80) cmap.addChar(*src.string(), u);
        }
      }
    } else if (isKeyword(o, "beginbfrange")) {
      while (!reader.atEnd()) {
        PdfObject lo = reader.read();
        if (!lo.string()) break;
        PdfObject hi = reader.read();
        // All three tokens are read before any is judged, so a bad entry is passed over whole and
        // the next read starts at a low code again.
        PdfObject dst = reader.read();
        if (!hi.string()) continue;
        if (dst.string()) {
          cmap.addRange(*lo.string(), *hi.string(), utf16(*dst.string()), {});
        } else if (const PdfArray* a = dst.array()) {
          std::vector<std::u16string> list;
          // An item that is no string keeps its place as empty text, because the list is indexed
          // by code minus lo.
          for (const PdfObject& item : *a) list.push_back(item.string() ? utf16(*item.string()) : std::u16string());
          cmap.addRange(*lo.string(), *hi.string(), {}, std::move(list));
        }
      }
    }
  }
  // text searches by lo with upper_bound, which needs this order.
  std::sort(cmap.ranges_.begin(), cmap.ranges_.end(), [](const Range& x, const Range& y) { return x.lo < y.lo; });
  return cmap;
}

int PdfToUnicode::codeLength(std::string_view bytes) const {
  // The shortest length that fits wins. With ranges 00-7F and 8140-9FFC, bytes 81 40 fail as 0x81
  // and match as 0x8140, giving 2.
  for (int length = 1; length <= 4 && static_cast<size_t>(length) <= bytes.size(); ++length) {
    uint32_t code = codeOf(bytes.substr(0, static_cast<size_t>(length)));
    for (const Space& s : spaces_)
      if (s.length == length && code >= s.lo && code <= s.hi) return length;
  }
  return 0;
}

std::optional<std::string> PdfToUnicode::text(uint32_t code, int length) const {
  if (auto it = chars_.find(keyOf(code, length)); it != chars_.end()) return utf8(it->second);
  // The last range that starts at or below the code; ranges rarely overlap.
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), code, [](uint32_t c, const Range& r) { return c < r.lo; });
  // Walks back over ranges of another length or ending below the code, and gives up once nine have
  // failed.
  for (auto it = after; it != ranges_.begin();) {
    --it;
    if (it->length != length || code > it->hi) {
      if (after - it > 8) break;
      continue;
    }
    uint32_t offset = code - it->lo;
    if (!it->list.empty()) {
      if (offset >= it->list.size()) return std::nullopt;
      return utf8(it->list[offset]);
    }
    std::u16string text = it->start;
    if (text.empty()) return std::string();
    // Only the last UTF-16 unit moves: in a range from 0x41 that starts at "a", code 0x43 has
    // offset 2 and gives "c".
    text.back() = static_cast<char16_t>(text.back() + offset);
    return utf8(text);
  }
  return std::nullopt;
}

}  // namespace formiqa
