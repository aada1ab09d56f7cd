// Live portal sessions, keyed by their APEX session number.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct PortalSession {
  std::string id;
  std::string user;
  std::chrono::system_clock::time_point started;
};

class SessionStore {
 public:
  SessionStore();

  // Opens a session with a new random 13 to 16 digit number and returns that number.
  std::string open(const std::string& user);
  bool isLive(const std::string& id) const;
  // The user signed in to a live session, nothing for an ended one.
  std::optional<std::string> userOf(const std::string& id) const;
  // Returns whether the session was live.
  bool end(const std::string& id);
  // Returns how many sessions were live.
  std::size_t endAll();
  std::vector<PortalSession> list() const;

 private:
  std::string newSessionNumber();

  mutable std::mutex mutex_;
  std::map<std::string, PortalSession> sessions_;
  std::mt19937_64 random_;
};
