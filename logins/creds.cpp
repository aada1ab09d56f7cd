#include "logins/creds.h"

namespace formiqa {

// The saved-login store takes captured logins over once it exists; until then they are not kept.
void onCreds(App&, const std::string&, const std::string&) {}

}  // namespace formiqa
