// Everything the practice portal keeps while it runs.
#pragma once

#include "ledger.hpp"
#include "login_guard.hpp"
#include "session_store.hpp"

struct Portal {
  Portal(const std::string& user, const std::string& password) : logins(user, password) {}

  SessionStore sessions;
  LoginGuard logins;
  Ledger ledger;
};
