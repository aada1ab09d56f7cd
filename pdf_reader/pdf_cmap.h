#pragma once
// A ToUnicode CMap: codespace ranges, bfchar and bfrange mappings from character codes
// (1 to 4 bytes) to text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace formiqa {

class PdfToUnicode {
 public:
  // Reads the CMap program; what it cannot read is left out (at most kMaxEntries mappings).
  static PdfToUnicode parse(std::string_view program);
  static constexpr size_t kMaxEntries = 1u << 16;

  // The number of bytes of the code that begins `bytes` by the codespace ranges; 0 when no
  // range holds it (or the CMap has none).
  int codeLength(std::string_view bytes) const;
  // The UTF-8 text of a code of `length` bytes; none when the CMap does not map it.
  std::optional<std::string> text(uint32_t code, int length) const;

 private:
  struct Space {
    uint32_t lo, hi;
    int length;
  };
  struct Range {
    uint32_t lo, hi;
    int length;
    std::u16string start;             // text of `lo`; later codes add to its last unit
    std::vector<std::u16string> list;  // or one text per code
  };
  void addChar(std::string_view src, std::u16string dst);
  void addRange(std::string_view lo, std::string_view hi, std::u16string start, std::vector<std::u16string> list);

  std::vector<Space> spaces_;
  std::unordered_map<uint64_t, std::u16string> chars_;
  std::vector<Range> ranges_;
  size_t entries_ = 0;
};

}  // namespace formiqa
