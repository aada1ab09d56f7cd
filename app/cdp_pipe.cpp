// The platform-free part of the pipe loop: the queue and the splitting of messages.
#include "app/cdp_pipe.h"

namespace formiqa {

void CdpPipe::write(std::string_view message) {
  std::string framed(message);
  framed.push_back('\0');
  std::lock_guard lock(writeMutex_);
  // A browser that is gone is told by its end of the pipe, in the loop.
  writeBytes(framed);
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

bool CdpPipe::runQueued() {
  std::vector<std::function<void()>> operations;
  {
    std::lock_guard lock(queueMutex_);
    operations.swap(queue_);
  }
  for (auto& operation : operations) operation();
  std::lock_guard lock(queueMutex_);
  return !quit_;
}

// What is pending holds no NUL (every complete message has been handed on), so only the new bytes
// are searched: a large message read in many pieces costs its length, not its length squared.
void CdpPipe::deliver(std::string_view bytes, const MessageHandler& onMessage) {
  size_t unscanned = pending_.size();
  pending_.append(bytes);
  size_t start = 0;
  for (size_t end; (end = pending_.find('\0', unscanned)) != std::string::npos; start = unscanned = end + 1)
    onMessage(std::string_view(pending_).substr(start, end - start));
  pending_.erase(0, start);
}

}  // namespace formiqa
