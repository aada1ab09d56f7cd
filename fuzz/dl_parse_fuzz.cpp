// parseDl over pasted text: every row it gives is a well-formed EXP, bad lines ascend.
#include "tools/download/dl_list.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Accepts one to `most` digits: "0" passes, "07" and the empty text do not.
bool digitsWithoutLeadingZeros(const std::string& text, size_t most) {
  if (text.empty() || text.size() > most) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  return text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  formiqa::ParsedDl parsed = formiqa::parseDl(text);
  for (const formiqa::DlRow& row : parsed.rows) {
    // The number parts must come out already normalised, at most 8 and 6 digits long.
    if (!digitsWithoutLeadingZeros(row.AD, 8) || !digitsWithoutLeadingZeros(row.Serial, 6)) std::abort();
    if (row.Year.size() != 4 || row.Year.find_first_not_of("0123456789") != std::string::npos) std::abort();
    // Parsing alone must not mark a row as started or leave a message on it.
    if (row.Status != formiqa::RowState::pending || !row.Msg.empty()) std::abort();
  }
  // Equal neighbours fail too, so a bad line may be listed only once. Lists of zero or one entry
  // pass.
  for (size_t i = 1; i < parsed.bad.size(); ++i)
    if (parsed.bad[i - 1] >= parsed.bad[i]) std::abort();
  return 0;
}
