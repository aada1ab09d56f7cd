/*
 * Turns commands into JSON text for the writer and passes incoming messages to the callback or
 * handler they belong to. post() registers a callback under a new id; receive(), forget() or
 * close() takes it out, and the first to do so decides its fate. One mutex guards the registry,
 * the handlers and the closing reason. Callbacks and the writer run outside it, so they may use
 * the connection again.
 */
#include "app/cdp_connection.h"

#include <memory>

namespace formiqa {

using nlohmann::json;

CdpConnection::CdpConnection(Writer write) : write_(std::move(write)) {}

void CdpConnection::send(const std::string& method, json params, const std::string& sessionId, Callback done) {
  post(method, std::move(params), sessionId, std::move(done));
}

int64_t CdpConnection::post(const std::string& method, json params, const std::string& sessionId, Callback done) {
  json message = {{"method", method}, {"params", std::move(params)}};
  if (!sessionId.empty()) message["sessionId"] = sessionId;
  std::string closedReason;
  int64_t id = 0;
  {
    std::lock_guard lock(m_);
    // Checked under the same lock as the registration, so close() cannot slip in between and leave
    // a callback behind. Ids start at 1, which keeps 0 free for a closed stream.
    if (closedReason_.empty()) {
      id = ++nextId_;
      message["id"] = id;
      // An empty callback is replaced by one that does nothing, so receive() and close() can call
      // every entry unchecked.
      pending_[id] = done ? std::move(done) : Callback([](const CdpResult&) {});
    } else {
      closedReason = closedReason_;
    }
  }
  if (!closedReason.empty()) {
    if (done) done(std::unexpected(closedReason));
    return 0;
  }
  // Written outside the lock: a full pipe must never hold up the reading thread.
  write_(message.dump(-1, ' ', false, json::error_handler_t::replace));
  return id;
}

CdpResult CdpConnection::call(const std::string& method, json params, const std::string& sessionId,
                              std::chrono::milliseconds timeout) {
  // Shared with the callback, because an answer may still arrive after this call has timed out and
  // returned.
  auto slot = std::make_shared<ResultSlot<CdpResult>>();
  int64_t id = post(method, std::move(params), sessionId, [slot](const CdpResult& result) { slot->put(result); });
  std::optional<CdpResult> result = slot->waitUntil(Clock::now() + timeout);
  if (result) return *result;
  forget(id);
  return std::unexpected(method + ": no answer from the browser");
}

void CdpConnection::forget(int64_t id) {
  std::lock_guard lock(m_);
  pending_.erase(id);
}

size_t CdpConnection::waitingCalls() {
  std::lock_guard lock(m_);
  return pending_.size();
}

void CdpConnection::setEventHandler(const std::string& sessionId, EventHandler handler) {
  std::lock_guard lock(m_);
  handlers_[sessionId] = std::move(handler);
}

void CdpConnection::receive(std::string_view text) {
  // Text that does not parse gives a discarded value instead of an exception, and the object check
  // drops it.
  json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
    Callback done;
    {
      std::lock_guard lock(m_);
      auto it = pending_.find(id->get<int64_t>());
      if (it == pending_.end()) return;
      done = std::move(it->second);
      pending_.erase(it);
    }
    if (auto error = message.find("error"); error != message.end()) {
      done(std::unexpected(error->value("message", std::string("browser error"))));
    } else {
      done(message.value("result", json::object()));
    }
    return;
  }
  std::string method = message.value("method", "");
  if (method.empty()) return;
  std::string sessionId = message.value("sessionId", "");
  EventHandler handler;
  {
    std::lock_guard lock(m_);
    auto it = handlers_.find(sessionId);
    if (it == handlers_.end()) return;
    // Copied, so the handler can be replaced while it runs.
    handler = it->second;
  }
  handler(method, message.value("params", json::object()));
}

void CdpConnection::close(const std::string& reason) {
  std::map<int64_t, Callback> waiting;
  std::string message;
  {
    std::lock_guard lock(m_);
    if (!closedReason_.empty()) return;
    // An empty closedReason_ means open, so an empty reason needs a text of its own.
    closedReason_ = reason.empty() ? "connection closed" : reason;
    message = closedReason_;
    waiting.swap(pending_);
  }
  for (auto& [id, done] : waiting) done(std::unexpected(message));
}

}  // namespace formiqa
