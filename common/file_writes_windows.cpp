// Windows's part of the file writes.
#include "common/file_writes.h"
#include "common/replace_file.h"
#include "common/wide_text_windows.h"

#include <windows.h>

#include <atomic>

namespace formiqa {

namespace fs = std::filesystem;

// Handles are not inherited unless asked for, and the browser gets only its pipe's.
void appendToFile(const fs::path& path, std::string_view text) {
  HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::expected<void, std::string> appendDurably(const fs::path& path, std::string_view text) {
  HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(systemErrorText(::GetLastError()));
  DWORD error = 0;
  while (!text.empty() && error == 0) {
    DWORD written = 0;
    if (!::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) error = ::GetLastError();
    text.remove_prefix(written);
  }
  if (error == 0 && !::FlushFileBuffers(file)) error = ::GetLastError();
  ::CloseHandle(file);
  if (error != 0) return std::unexpected(systemErrorText(error));
  return {};
}

std::expected<void, WriteFailure> replaceFile(const fs::path& path, std::string_view content, int) {
  static std::atomic<unsigned> made{0};
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(made++);
  auto failed = [&](WriteFailure::Step step, DWORD error) -> std::expected<void, WriteFailure> {
    if (step != WriteFailure::Step::create) ::DeleteFileW(temporary.c_str());
    return std::unexpected(WriteFailure{step, temporary, systemErrorText(error)});
  };
  HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed(WriteFailure::Step::create, ::GetLastError());
  DWORD error = 0;
  while (!content.empty() && error == 0) {
    DWORD written = 0;
    DWORD chunk = content.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(content.size());
    if (!::WriteFile(file, content.data(), chunk, &written, nullptr)) error = ::GetLastError();
    content.remove_prefix(written);
  }
  // Flushed before the replace, so a power cut cannot put an empty file in place of the last good one.
  if (error == 0 && !::FlushFileBuffers(file)) error = ::GetLastError();
  ::CloseHandle(file);
  if (error != 0) return failed(WriteFailure::Step::write, error);
  // Fails with a sharing violation while another program (Excel) holds the file open.
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return failed(WriteFailure::Step::replace, ::GetLastError());
  return {};
}

}  // namespace formiqa
