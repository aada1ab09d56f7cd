/*
 * Creates, looks up and ends sessions in a map keyed by session number. Every public method except
 * the constructor takes the mutex, which also guards the random generator. Results are copies, so
 * they stay valid after a session ends.
 */
#include "session_store.hpp"

SessionStore::SessionStore() : random_(std::random_device{}()) {}

// The caller must hold the mutex: this draws from random_ without locking, and locking again under
// open() would deadlock.
std::string SessionStore::newSessionNumber() {
  std::uniform_int_distribution<int> lengthPick(13, 16);
  std::uniform_int_distribution<int> firstDigit(1, 9);
  std::uniform_int_distribution<int> digit(0, 9);
  int length = lengthPick(random_);
  // The first digit is never 0, so a length of 13 means a true 13-digit number.
  std::string number(1, static_cast<char>('0' + firstDigit(random_)));
  while (static_cast<int>(number.size()) < length) {
    number += static_cast<char>('0' + digit(random_));
  }
  return number;
}

std::string SessionStore::open(const std::string& user) {
  std::lock_guard lock(mutex_);
  std::string id;
  // Draws again until the number is unused, so no live session is overwritten.
  do {
    id = newSessionNumber();
  } while (sessions_.count(id) != 0);
  sessions_[id] = PortalSession{id, user, std::chrono::system_clock::now()};
  return id;
}

bool SessionStore::isLive(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return sessions_.count(id) != 0;
}

std::optional<std::string> SessionStore::userOf(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(id);
  return found == sessions_.end() ? std::nullopt : std::optional<std::string>(found->second.user);
}

bool SessionStore::end(const std::string& id) {
  std::lock_guard lock(mutex_);
  return sessions_.erase(id) != 0;
}

std::size_t SessionStore::endAll() {
  std::lock_guard lock(mutex_);
  std::size_t count = sessions_.size();
  sessions_.clear();
  return count;
}

// Ordered by the number as text, not by start time.
std::vector<PortalSession> SessionStore::list() const {
  std::lock_guard lock(mutex_);
  std::vector<PortalSession> result;
  for (const auto& entry : sessions_) {
    result.push_back(entry.second);
  }
  return result;
}
