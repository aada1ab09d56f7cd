#pragma once
// A login the clerk typed and submitted on the portal's login page.
#include <string>

namespace formiqa {

class App;

// Called on the window thread for every "creds" message from a portal page.
void onCreds(App& app, const std::string& user, const std::string& pass);

}  // namespace formiqa
