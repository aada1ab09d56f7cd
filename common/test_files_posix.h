#pragma once
// A folder that refuses new files to the tests, as a folder the system protects refuses Formiqa.
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace formiqa::testing {

// Takes the write permission away from `folder`, and for root, whom permissions do not bind, sets
// its immutable flag too (where root may: it needs CAP_LINUX_IMMUTABLE). Both are undone at the end.
class RefusedFolder {
 public:
  explicit RefusedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    ::chmod(folder_.c_str(), 0555);
    if (!refuses()) setImmutable(true);
  }
  ~RefusedFolder() {
    setImmutable(false);
    ::chmod(folder_.c_str(), 0755);
  }
  RefusedFolder(const RefusedFolder&) = delete;
  RefusedFolder& operator=(const RefusedFolder&) = delete;

  // Whether a new file in the folder is refused; when not, the test cannot show a refusal here.
  bool refuses() const {
    std::filesystem::path probe = folder_ / "probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EACCES || errno == EPERM;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

 private:
  void setImmutable(bool on) const {
    int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }

  std::filesystem::path folder_;
};

}  // namespace formiqa::testing
