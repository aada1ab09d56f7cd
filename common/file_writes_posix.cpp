// Linux's part of the file writes.
#include "common/file_writes.h"
#include "common/replace_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

// Loops because write() may take only a part: with 10000 bytes and room for 4096, the first call
// takes 4096 and the next fails on the remaining 5904. On false, errno still holds the reason for
// the caller.
bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      // Interrupted before any byte was taken, so the same bytes can be sent again without
      // doubling them.
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Flushes the folder's own entry, without which a finished rename could be lost in a power cut.
// Errors are ignored because the new file is already in place by then.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// O_APPEND places each write at the file's current end; 0600 counts only when the file is created.
// Failures are dropped, so a caller that must know uses appendDurably.
void appendToFile(const fs::path& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  writeAll(fd, text);
  ::close(fd);
}

std::expected<void, std::string> appendDurably(const fs::path& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::strerror(errno));
  bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  // Kept before close(), which may overwrite errno.
  int error = errno;
  ::close(fd);
  if (!written) return std::unexpected(std::strerror(error));
  return {};
}

std::string deniedFolderText(const fs::path& folder, std::string_view folderSetting) {
  return "Formiqa may not write in " + pathText(folder) + ": allow it to, or set the environment variable " +
         std::string(folderSetting) + " to another folder";
}

std::expected<void, WriteFailure> replaceFile(const fs::path& path, std::string_view content, int mode) {
  // mkostemp fills in the six X's within `name`, so `temporary` is taken from it only afterwards.
  // Staying in the target's folder lets rename() work within one file system.
  std::string name = path.string() + ".tmp-XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  fs::path temporary = name;
  auto failed = [&](WriteFailure::Step step, int error) -> std::expected<void, WriteFailure> {
    // A failed create left no file to remove. The error arrives by value, so unlink() cannot
    // change it.
    if (step != WriteFailure::Step::create) ::unlink(temporary.c_str());
    auto cause = isRefusal(std::error_code(error, std::generic_category())) ? WriteFailure::Cause::denied
                                                                             : WriteFailure::Cause::other;
    return std::unexpected(WriteFailure{step, temporary, std::strerror(error), cause});
  };
  if (fd < 0) return failed(WriteFailure::Step::create, errno);
  // mkostemp creates the file as 0600; fchmod sets `mode` exactly, unaffected by the umask, before
  // the file appears under its final name.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    int error = errno;
    ::close(fd);
    return failed(WriteFailure::Step::write, error);
  }
  // Flushed before the rename, so a power cut cannot put an empty file in place of the last good one.
  if (!writeAll(fd, content) || ::fsync(fd) != 0) {
    int error = errno;
    ::close(fd);
    return failed(WriteFailure::Step::write, error);
  }
  // close() can still report a late write error, so it is checked before the old file is replaced.
  if (::close(fd) != 0) return failed(WriteFailure::Step::write, errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return failed(WriteFailure::Step::replace, errno);
  syncFolder(path.parent_path());
  return {};
}

std::optional<std::string> codePagePathText(const fs::path& path) { return pathText(path); }

}  // namespace formiqa
