#include "app/single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace formiqa {

// The lock goes with the process however it ends; the descriptor is never closed and the browser
// does not inherit it. The file itself stays: removing it would let two starts lock two files.
Result<void> claimDataFolder(const std::filesystem::path& dataDir) {
  std::error_code ignored;
  std::filesystem::create_directories(dataDir, ignored);
  std::filesystem::path file = dataDir / "formiqa.lock";
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot open " + file.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
  int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return std::unexpected(kAlreadyOpen);
  return std::unexpected("cannot lock " + file.string() + ": " + std::strerror(error));
}

}  // namespace formiqa
