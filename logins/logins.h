#pragma once
// The saved logins as a part of the program: the list, the login last used, and a login typed on
// the portal's login page that the clerk may still save.
#include "app/app.h"
#include "common/guarded.h"
#include "logins/accounts.h"

#include <optional>
#include <string>
#include <vector>

namespace formiqa {

class Logins {
 public:
  // Restores the saved list and adds the commands, the snapshot members `accts` and
  // `credPrompt`, the "creds" message and the page listener that asks to save a typed login.
  explicit Logins(App& app);
  Logins(const Logins&) = delete;
  Logins& operator=(const Logins&) = delete;

  struct State {
    std::vector<PortalAcct> accts;
    bool unopened = false;  // the file did not open at start: `accts` is not its list
    int lastAcct = -1;
    std::optional<PortalAcct> pendCred;
    std::string credPrompt;
  };

  App& app;
  Guarded<State> state;
};

}  // namespace formiqa
