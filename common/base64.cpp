/*
 * Converts between raw bytes and padded Base64 through libsodium, each way filling a buffer sized
 * beforehand and then cutting it to the real length.
 */
#include "common/base64.h"

#include <sodium.h>

namespace formiqa {

std::string toBase64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  ::sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
  // Four characters give at most three bytes, and the extra 3 cover an incomplete last group: 10
  // characters get room for 9 bytes.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  if (::sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          "\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

}  // namespace formiqa
