#include "logins/creds.h"

#include "app/app.h"
#include "logins/accounts.h"

namespace formiqa {

void onCreds(App& app, const std::string& typedUser, const std::string& pass) {
  std::string user = trimBlanks(typedUser);
  if (user.empty() || pass.empty()) return;
  std::lock_guard lock(app.mu);
  for (size_t k = 0; k < app.accts.size(); ++k) {
    if (sameUser(app.accts[k].User, user) && app.accts[k].Pass == pass) {
      app.lastAcct = static_cast<int>(k);
      app.pendCred.reset();
      return;
    }
  }
  // Asked about once the portal has let the clerk in (the next portal page that is no login page).
  app.pendCred = PortalAcct{"", user, pass};
}

}  // namespace formiqa
