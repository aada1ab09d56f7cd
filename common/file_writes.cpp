/*
 * Reads whole files, runs whole-file saves one at a time per path, words a failed save for the
 * clerk and clears out abandoned temporary files. A save holds the lock its path hashes to while
 * replaceFile does the platform's work, and the WriteFailure it gives back is what saveFailureText
 * turns into words. Reading takes no lock, because a save swaps in a complete file rather than
 * changing the old one.
 */
#include "common/file_writes.h"

#include "common/replace_file.h"

#include <re2/re2.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <system_error>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

// One lock per file would grow with every PDF saved; a fixed set, chosen by the path, is enough.
std::mutex& saveLockFor(const fs::path& path) {
  static std::array<std::mutex, 64> locks;
  // The path's spelling is hashed, so saves share a lock when they spell the path alike; two
  // different files that land on one mutex merely wait for each other.
  return locks[std::hash<fs::path::string_type>{}(path.native()) % locks.size()];
}

}  // namespace

std::string pathText(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromText(std::string_view utf8Text) { return fs::path(std::u8string(utf8Text.begin(), utf8Text.end())); }

std::expected<std::optional<std::string>, std::string> readWholeFile(const fs::path& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  // Tested before `error`, since a missing file can set that as well and would then count as a
  // failure.
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (error) return std::unexpected(error.message());
  // A folder opens for reading on Linux; only its read would fail.
  if (fs::is_directory(status)) return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  // Cleared so that an older call's errno is not reported as the reason; EACCES stands in when the
  // stream leaves none.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int reason = errno ? errno : EACCES;
    return std::unexpected(std::generic_category().message(reason));
  }
  std::ostringstream text;
  // An empty file sets failbit on `text`, not on `in`, so it comes back as an empty string,
  // distinct from a missing file's nullopt.
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error).message());
  return text.str();
}

std::expected<void, WriteFailure> writeFileAtomically(const fs::path& path, std::string_view content, int mode) {
  std::lock_guard lock(saveLockFor(path));
  return replaceFile(path, content, mode);
}

std::string saveFailureText(const fs::path& path, const WriteFailure& failure, std::string_view folderSetting) {
  if (failure.cause == WriteFailure::Cause::denied) return deniedFolderText(path.parent_path(), folderSetting);
  std::string text = "Could not save " + pathText(path) + ": ";
  if (failure.cause == WriteFailure::Cause::held) return text + "another program has it open";
  return text + failure.reason;
}

bool isRefusal(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

int removeSaveLeftovers(const fs::path& folder) {
  // mkstemp's six letters or digits (Linux), or the process and a count (Windows).
  static const RE2 leftover(R"(.+\.(json|dat|pdf|csv|xlsx|png|txt)\.tmp(-[A-Za-z0-9]{6}|-[0-9]+-[0-9]+)?)");
  int removed = 0;
  std::error_code error;
  // A folder that cannot be opened sets `error`, so the loop is skipped and the answer is 0.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || !RE2::FullMatch(pathText(it->path().filename()), leftover)) continue;
    if (fs::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

}  // namespace formiqa
