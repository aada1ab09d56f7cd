// The platform-free part of the pipe loop: the queue and the splitting of messages.
#include "app/cdp_pipe.h"

#include "app/log_file.h"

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

// A message that ends within `bytes` and has nothing pending is handed on where it lies; only the
// start of a message cut by a read is copied. Each byte is looked at once.
void CdpPipe::deliver(std::string_view bytes, const MessageHandler& onMessage) {
  for (;;) {
    size_t end = bytes.find('\0');
    std::string_view piece = bytes.substr(0, end);
    if (!skipping_ && piece.size() > messageCap_ - pending_.size()) skipMessage();
    if (end == std::string_view::npos) {
      if (!skipping_) pending_.append(piece);
      return;
    }
    if (skipping_) {
      skipping_ = false;
    } else if (pending_.empty()) {
      onMessage(piece);
    } else {
      pending_.append(piece);
      onMessage(pending_);
      pending_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void CdpPipe::skipMessage() {
  logf("a message from the browser longer than %d bytes was skipped unread", messageCap_);
  skipping_ = true;
  std::string().swap(pending_);
}

}  // namespace formiqa
