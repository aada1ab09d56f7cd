#include "app/single_instance.h"

#include "common/wide_text_windows.h"

#include <windows.h>

#include <cstdio>

namespace formiqa {

namespace {

// The same folder however it is written: absolute, in lower case (Windows's names ignore case).
std::wstring folderKey(const std::filesystem::path& dataDir) {
  std::error_code ignored;
  std::wstring path = std::filesystem::absolute(dataDir, ignored).lexically_normal().wstring();
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  int size = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, path.c_str(), static_cast<int>(path.size()),
                             nullptr, 0, nullptr, nullptr, 0);
  std::wstring lower(size > 0 ? size : 0, L'\0');
  if (size > 0)
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, path.c_str(), static_cast<int>(path.size()), lower.data(),
                    size, nullptr, nullptr, 0);
  return size > 0 ? lower : path;
}

// A mutex name may not hold a backslash past its namespace: the folder goes in as a hash.
std::wstring folderMutexName(const std::filesystem::path& dataDir) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : folderKey(dataDir)) {
    hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\Formiqa-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

// The handles stay open until the process ends, which frees the names.
Result<void> claimDataFolder(const std::filesystem::path& dataDir) {
  // Held by every running Formiqa: the setup program waits for it to be gone.
  ::CreateMutexW(nullptr, FALSE, L"Local\\Formiqa.Running");
  HANDLE folder = ::CreateMutexW(nullptr, FALSE, folderMutexName(dataDir).c_str());
  if (!folder) return std::unexpected(systemErrorText(::GetLastError()));
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(folder);
    return std::unexpected(kAlreadyOpen);
  }
  return {};
}

}  // namespace formiqa
