#include "app/cdp_pipe.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace formiqa {

CdpPipe::CdpPipe(int writeFd, int readFd)
    : writeFd_(writeFd), readFd_(readFd), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CdpPipe::~CdpPipe() {
  ::close(writeFd_);
  ::close(readFd_);
  ::close(wakeFd_);
}

void CdpPipe::write(std::string_view message) {
  std::lock_guard lock(writeMutex_);
  std::string framed(message);
  framed.push_back('\0');
  std::string_view rest = framed;
  while (!rest.empty()) {
    ssize_t n = ::write(writeFd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the browser is gone; its end of the pipe tells the loop
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

void CdpPipe::post(std::function<void()> operation) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(operation));
  }
  wake();
}

void CdpPipe::quit() {
  {
    std::lock_guard lock(queueMutex_);
    quit_ = true;
  }
  wake();
}

void CdpPipe::wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void CdpPipe::run(const std::function<void(std::string_view)>& onMessage) {
  for (;;) {
    pollfd fds[2] = {{readFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
      runQueued();
      std::lock_guard lock(queueMutex_);
      if (quit_) return;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!readMessages(onMessage)) return;
    }
  }
}

bool CdpPipe::readMessages(const std::function<void(std::string_view)>& onMessage) {
  char buffer[65536];
  ssize_t n = ::read(readFd_, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  pending_.append(buffer, static_cast<size_t>(n));
  size_t start = 0;
  for (size_t end; (end = pending_.find('\0', start)) != std::string::npos; start = end + 1)
    onMessage(std::string_view(pending_).substr(start, end - start));
  pending_.erase(0, start);
  return true;
}

void CdpPipe::runQueued() {
  std::vector<std::function<void()>> operations;
  {
    std::lock_guard lock(queueMutex_);
    operations.swap(queue_);
  }
  for (auto& operation : operations) operation();
}

}  // namespace formiqa
