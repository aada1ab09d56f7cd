#pragma once
// A login the clerk typed and submitted on the portal's login page.
#include <string>

namespace formiqa {

class Logins;

// Called on the window thread for every "creds" message from a portal page.
void onCreds(Logins& logins, const std::string& user, const std::string& pass);

}  // namespace formiqa
