// Everything the practice portal keeps while it runs.
#pragma once

#include <map>
#include <string>

#include "exp_register.hpp"
#include "ledger.hpp"
#include "login_guard.hpp"
#include "options.hpp"
#include "portal_faults.hpp"
#include "portal_notice.hpp"
#include "session_store.hpp"
#include "test_switches.hpp"

struct Portal {
  explicit Portal(const PortalOptions& options);

  SessionStore sessions;
  LoginGuard logins;
  ExpRegister exps;
  Ledger ledger;
  TestSwitches switches;
  PortalFaults faults;
  PortalNotice notice;
  const std::string accountUser;
  const int lookupMs;
  const int lookupMaxMs;
  const int lookupDelayMs;
  const int lookupRequests;
  const int submitMs;
  const int slowDateMs;
  const bool hostileLogin;
  const bool formatAmounts;
  const std::map<std::string, std::string> renamedLabels;

  // The label pages 419 and 3 print for an item built in with `label`.
  std::string printedLabel(const std::string& label) const;
};
