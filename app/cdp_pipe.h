#pragma once
// The browser's DevTools pipe and the browser host's own thread: one loop that reads the browser's
// messages (each ended by a NUL byte) and runs queued operations, all in arrival order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

// One end of a pipe as the platform names it: a file descriptor on Linux, a HANDLE on Windows.
using PipeEnd = std::intptr_t;

// The longest message from the browser the host holds. The largest answers the host asks for are a
// screenshot of the window (a PNG of at most a 4K screen, some tens of MiB as Base64 in its JSON)
// and an EXP PDF fetched as Base64 in a step's answer (tens of KiB; a scanned one a few MiB); a
// message far beyond them comes from a browser gone wrong and would only take the clerk's memory.
inline constexpr size_t kBrowserMessageCap = size_t{256} << 20;

class CdpPipe {
 public:
  using MessageHandler = std::function<void(std::string_view)>;

  // `toBrowser` is the browser's command input, `fromBrowser` its message output; both are owned.
  // A message longer than `messageCap` bytes is skipped unread (up to its NUL) and logged.
  CdpPipe(PipeEnd toBrowser, PipeEnd fromBrowser, size_t messageCap = kBrowserMessageCap);
  ~CdpPipe();
  CdpPipe(const CdpPipe&) = delete;
  CdpPipe& operator=(const CdpPipe&) = delete;

  // Writes one message; any thread.
  void write(std::string_view message);

  // Queues an operation for the loop thread; any thread. Operations run in the order queued.
  void post(std::function<void()> operation);

  // The loop: hands each message to `onMessage` and runs queued operations, until the browser
  // closes the pipe or `quit` is called. Returns on the loop thread.
  void run(const MessageHandler& onMessage);

  // Makes `run` return soon; any thread.
  void quit();

 private:
  struct Platform;  // the pipe ends and the loop's wake-up, as the platform has them

  void wake();
  // Writes all of `bytes` to the browser; false when it is gone.
  bool writeBytes(std::string_view bytes);
  // Runs the queued operations; false once `quit` was called.
  bool runQueued();
  // Adds bytes read from the browser and hands on each message they complete.
  void deliver(std::string_view bytes, const MessageHandler& onMessage);
  // Drops the message being read, and what is still to come of it up to its NUL.
  void skipMessage();

  std::unique_ptr<Platform> platform_;
  std::mutex writeMutex_;
  std::mutex queueMutex_;
  std::vector<std::function<void()>> queue_;
  bool quit_ = false;
  const size_t messageCap_;
  std::string pending_;   // the start of the message being read, without its NUL
  bool skipping_ = false;  // the message being read is over the cap: its bytes are dropped
};

}  // namespace formiqa
