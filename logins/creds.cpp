#include "logins/creds.h"

#include "logins/logins.h"

namespace formiqa {

void onCreds(Logins& logins, const std::string& typedUser, const std::string& pass) {
  std::string user = trimBlanks(typedUser);
  if (user.empty() || pass.empty()) return;
  std::lock_guard lock(logins.mu);
  for (size_t k = 0; k < logins.accts.size(); ++k) {
    if (sameUser(logins.accts[k].User, user) && logins.accts[k].Pass == pass) {
      logins.lastAcct = static_cast<int>(k);
      logins.pendCred.reset();
      return;
    }
  }
  // Asked about once the portal has let the clerk in (the next portal page that is no login page).
  logins.pendCred = PortalAcct{"", user, pass};
}

}  // namespace formiqa
