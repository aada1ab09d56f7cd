#pragma once
// The browser's DevTools pipe and the browser host's own thread: one loop that reads the browser's
// messages (each ended by a NUL byte) and runs queued operations, all in arrival order.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

class CdpPipe {
 public:
  // `writeFd` is the browser's command input, `readFd` its message output; both are owned.
  CdpPipe(int writeFd, int readFd);
  ~CdpPipe();
  CdpPipe(const CdpPipe&) = delete;
  CdpPipe& operator=(const CdpPipe&) = delete;

  // Writes one message; any thread.
  void write(std::string_view message);

  // Queues an operation for the loop thread; any thread. Operations run in the order queued.
  void post(std::function<void()> operation);

  // The loop: hands each message to `onMessage` and runs queued operations, until the browser
  // closes the pipe or `quit` is called. Returns on the loop thread.
  void run(const std::function<void(std::string_view)>& onMessage);

  // Makes `run` return soon; any thread.
  void quit();

 private:
  void wake();
  bool readMessages(const std::function<void(std::string_view)>& onMessage);
  void runQueued();

  int writeFd_;
  int readFd_;
  int wakeFd_;
  std::mutex writeMutex_;
  std::mutex queueMutex_;
  std::vector<std::function<void()>> queue_;
  bool quit_ = false;
  std::string pending_;
};

}  // namespace formiqa
