// Windows's part of the file writes.
#include "common/file_writes.h"
#include "common/replace_file.h"
#include "common/wide_text_windows.h"

#include <windows.h>

#include <algorithm>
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

std::string deniedFolderText(const fs::path& folder, std::string_view folderSetting) {
  return "Windows protects " + pathText(folder) +
         " (Controlled folder access). In Windows Security, open Virus & threat protection \u2192 Ransomware "
         "protection \u2192 Allow an app through Controlled folder access and add Formiqa, or set the environment "
         "variable " +
         std::string(folderSetting) + " to another folder";
}

namespace {

// What kind of failure a step's error is. Windows refuses to replace a file that is open anywhere
// with "access denied", as it refuses a folder in the file's place; refused the temporary file,
// Formiqa is refused the folder.
WriteFailure::Cause causeOf(WriteFailure::Step step, DWORD error, const fs::path& path) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return WriteFailure::Cause::held;
  if (error != ERROR_ACCESS_DENIED) return WriteFailure::Cause::other;
  if (step != WriteFailure::Step::replace) return WriteFailure::Cause::denied;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  return folder ? WriteFailure::Cause::other : WriteFailure::Cause::held;
}

// Puts the temporary file in place of `path`. A scanner, OneDrive or the search indexer holds a file
// just written for a moment: while a file is held, the replace is tried again after pauses from
// 50 ms doubling to 800 ms, about three seconds in all. Answers the last error, or 0.
DWORD replaceWaitingOutHolders(const fs::path& temporary, const fs::path& path) {
  constexpr DWORD kLongestPause = 800, kWaitAtMost = 3000;
  DWORD pause = 50, waited = 0;
  while (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = ::GetLastError();
    if (waited >= kWaitAtMost || causeOf(WriteFailure::Step::replace, error, path) != WriteFailure::Cause::held)
      return error;
    ::Sleep(pause);
    waited += pause;
    pause = std::min(pause * 2, kLongestPause);
  }
  return 0;
}

}  // namespace

std::expected<void, WriteFailure> replaceFile(const fs::path& path, std::string_view content, int) {
  static std::atomic<unsigned> made{0};
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(made++);
  auto failed = [&](WriteFailure::Step step, DWORD error) -> std::expected<void, WriteFailure> {
    if (step != WriteFailure::Step::create) ::DeleteFileW(temporary.c_str());
    return std::unexpected(WriteFailure{step, temporary, systemErrorText(error), causeOf(step, error, path)});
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
  if (DWORD refused = replaceWaitingOutHolders(temporary, path); refused != 0)
    return failed(WriteFailure::Step::replace, refused);
  return {};
}

std::optional<std::string> codePagePathText(const fs::path& path) {
  auto ascii = [](const std::string& text) {
    return std::ranges::all_of(text, [](unsigned char c) { return c < 0x80; });
  };
  if (std::string text = pathText(path); ascii(text)) return text;
  DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring shortPath(size, L'\0');
  DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  shortPath.resize(length);
  if (std::string text = pathText(fs::path(shortPath)); ascii(text)) return text;
  return std::nullopt;
}

}  // namespace formiqa
