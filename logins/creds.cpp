#include "logins/creds.h"

#include "logins/logins.h"

namespace formiqa {

void onCreds(Logins& logins, const std::string& typedUser, const std::string& pass) {
  std::string user = trimBlanks(typedUser);
  if (user.empty() || pass.empty()) return;
  auto state = logins.state.lock();
  for (size_t k = 0; k < state->accts.size(); ++k) {
    if (sameUser(state->accts[k].User, user) && state->accts[k].Pass == pass) {
      state->lastAcct = static_cast<int>(k);
      state->pendCred.reset();
      return;
    }
  }
  // Asked about once the portal has let the clerk in (the next portal page that is no login page).
  state->pendCred = PortalAcct{"", user, pass};
}

}  // namespace formiqa
