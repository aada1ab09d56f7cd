#include "app/cdp_pipe.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace formiqa {

struct CdpPipe::Platform {
  int toBrowser;
  int fromBrowser;
  int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

CdpPipe::CdpPipe(PipeEnd toBrowser, PipeEnd fromBrowser, size_t messageCap)
    : platform_(new Platform{static_cast<int>(toBrowser), static_cast<int>(fromBrowser)}), messageCap_(messageCap) {}

CdpPipe::~CdpPipe() {
  ::close(platform_->toBrowser);
  ::close(platform_->fromBrowser);
  ::close(platform_->wakeFd);
}

bool CdpPipe::writeBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(platform_->toBrowser, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void CdpPipe::wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(platform_->wakeFd, &one, sizeof one);
}

void CdpPipe::run(const MessageHandler& onMessage) {
  for (;;) {
    pollfd fds[2] = {{platform_->fromBrowser, POLLIN, 0}, {platform_->wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(platform_->wakeFd, &count, sizeof count);
      if (!runQueued()) return;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      ssize_t n = ::read(platform_->fromBrowser, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;  // the browser closed its end
      if (n > 0) deliver(std::string_view(buffer, static_cast<size_t>(n)), onMessage);
    }
  }
}

}  // namespace formiqa
