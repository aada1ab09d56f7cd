#pragma once
// The DevTools protocol over one message stream: every command gets an id and waits in a registry
// until its answer comes back; events go to the handler of their session; when the stream closes,
// every waiting command fails, so nothing waits forever.
#include "app/one_shot.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace formiqa {

using CdpResult = std::expected<nlohmann::json, std::string>;

class CdpConnection {
 public:
  using Writer = std::function<void(std::string message)>;
  using Callback = std::function<void(const CdpResult& result)>;
  using EventHandler = std::function<void(const std::string& method, const nlohmann::json& params)>;

  explicit CdpConnection(Writer write);

  // Sends a command; `done`, if given, receives its result on the reading thread.
  void send(const std::string& method, nlohmann::json params = nlohmann::json::object(),
            const std::string& sessionId = "", Callback done = {});

  // Sends a command and waits for its result. Never call it on the reading thread.
  CdpResult call(const std::string& method, nlohmann::json params = nlohmann::json::object(),
                 const std::string& sessionId = "",
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Events of one session ("" for the browser itself).
  void setEventHandler(const std::string& sessionId, EventHandler handler);

  // One message from the browser, in stream order.
  void receive(std::string_view message);

  // The stream has ended: every waiting command fails with `reason`, later ones at once.
  void close(const std::string& reason);

  // Commands sent and not yet answered, failed or given up.
  size_t waitingCalls();

 private:
  // Registers and writes one command; its id, or 0 when the stream has closed (`done` has failed then).
  int64_t post(const std::string& method, nlohmann::json params, const std::string& sessionId, Callback done);
  void forget(int64_t id);

  Writer write_;
  std::mutex m_;
  int64_t nextId_ = 0;
  std::map<int64_t, Callback> pending_;
  std::map<std::string, EventHandler> handlers_;
  std::string closedReason_;
};

}  // namespace formiqa
