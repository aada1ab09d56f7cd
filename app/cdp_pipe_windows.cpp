// Windows's anonymous pipes cannot be waited on together with an event, so a reader thread blocks
// in ReadFile and hands what it reads to the loop, which also wakes for queued operations.
#include "app/cdp_pipe.h"

#include <windows.h>

#include <condition_variable>
#include <thread>

namespace formiqa {

namespace {

// What the reader thread hands to the loop. Shared, so the reader may outlive the pipe object: it
// ends when the browser closes its end, which happens as the browser exits.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  bool ended = false;
  bool woken = false;
};

void readUntilClosed(HANDLE fromBrowser, std::shared_ptr<Inbox> inbox) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    bool read = ::ReadFile(fromBrowser, buffer, sizeof buffer, &n, nullptr);
    std::lock_guard lock(inbox->mutex);
    if (!read || n == 0) {
      inbox->ended = true;
      inbox->changed.notify_all();
      break;
    }
    inbox->bytes.append(buffer, n);
    inbox->changed.notify_all();
  }
  ::CloseHandle(fromBrowser);
}

}  // namespace

struct CdpPipe::Platform {
  HANDLE toBrowser;
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
};

CdpPipe::CdpPipe(PipeEnd toBrowser, PipeEnd fromBrowser, size_t messageCap)
    : platform_(new Platform{reinterpret_cast<HANDLE>(toBrowser)}), messageCap_(messageCap) {
  std::thread(readUntilClosed, reinterpret_cast<HANDLE>(fromBrowser), platform_->inbox).detach();
}

CdpPipe::~CdpPipe() { ::CloseHandle(platform_->toBrowser); }

bool CdpPipe::writeBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!::WriteFile(platform_->toBrowser, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

void CdpPipe::wake() {
  Inbox& inbox = *platform_->inbox;
  std::lock_guard lock(inbox.mutex);
  inbox.woken = true;
  inbox.changed.notify_all();
}

void CdpPipe::run(const MessageHandler& onMessage) {
  Inbox& inbox = *platform_->inbox;
  for (;;) {
    std::string bytes;
    bool ended, woken;
    {
      std::unique_lock lock(inbox.mutex);
      inbox.changed.wait(lock, [&] { return inbox.woken || inbox.ended || !inbox.bytes.empty(); });
      bytes.swap(inbox.bytes);
      ended = inbox.ended;
      woken = inbox.woken;
      inbox.woken = false;
    }
    if (woken && !runQueued()) return;
    if (!bytes.empty()) deliver(bytes, onMessage);
    if (ended) return;
  }
}

}  // namespace formiqa
