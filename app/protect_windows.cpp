// DPAPI for the current user: the blob decrypts only for this Windows user on this computer.
#include "app/protect.h"

#include "common/wide_text_windows.h"

#include <windows.h>
#include <dpapi.h>

namespace formiqa {

namespace {

DATA_BLOB blobOf(const std::string& bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string takeBlob(DATA_BLOB& blob) {
  std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  ::SecureZeroMemory(blob.pbData, blob.cbData);
  ::LocalFree(blob.pbData);
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> protect(const std::string& bytes) {
  DATA_BLOB in = blobOf(bytes), out{};
  if (!::CryptProtectData(&in, L"Formiqa", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::unexpected(systemErrorText(::GetLastError()));
  return takeBlob(out);
}

std::expected<std::string, std::string> unprotect(const std::string& sealed) {
  DATA_BLOB in = blobOf(sealed), out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::unexpected("protected by another user or damaged: " + systemErrorText(::GetLastError()));
  return takeBlob(out);
}

}  // namespace formiqa
