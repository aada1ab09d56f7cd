// The portal's one account: checks sign-in attempts and locks the account
// after three wrong passwords in a row.
#pragma once

#include <mutex>
#include <string>

enum class LoginOutcome { SignedIn, InvalidCredentials, Locked };

class LoginGuard {
 public:
  static constexpr int wrongPasswordsBeforeLock = 3;

  LoginGuard(std::string user, std::string password);

  // User names compare without regard to letter case, passwords exactly.
  LoginOutcome attempt(const std::string& user, const std::string& password);
  void unlock();

 private:
  bool isAccountUser(const std::string& user) const;

  std::mutex mutex_;
  const std::string user_;
  const std::string password_;
  int wrongPasswordsInARow_ = 0;
  bool locked_ = false;
};
