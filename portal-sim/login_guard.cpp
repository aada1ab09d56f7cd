/*
 * Decides sign-in attempts under a mutex, in a fixed order: user, lock, password. unlock clears
 * both the count and the lock.
 */
#include "login_guard.hpp"

#include <algorithm>
#include <cctype>

namespace {

std::string upperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

LoginGuard::LoginGuard(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {}

bool LoginGuard::isAccountUser(const std::string& user) const {
  return upperCase(user) == upperCase(user_);
}

LoginOutcome LoginGuard::attempt(const std::string& user, const std::string& password) {
  std::lock_guard lock(mutex_);
  // Another user name neither counts as a wrong password nor shows that the account is locked.
  if (!isAccountUser(user)) {
    return LoginOutcome::InvalidCredentials;
  }
  // Comes before the password check, so even the right password is refused until unlock.
  if (locked_) {
    return LoginOutcome::Locked;
  }
  if (password != password_) {
    ++wrongPasswordsInARow_;
    // The third wrong password in a row already gets Locked, not InvalidCredentials.
    if (wrongPasswordsInARow_ >= wrongPasswordsBeforeLock) {
      locked_ = true;
      return LoginOutcome::Locked;
    }
    return LoginOutcome::InvalidCredentials;
  }
  wrongPasswordsInARow_ = 0;
  return LoginOutcome::SignedIn;
}

void LoginGuard::unlock() {
  std::lock_guard lock(mutex_);
  wrongPasswordsInARow_ = 0;
  locked_ = false;
}
