#pragma once
// The parts of the program around the host: the saved logins and the three tools.
#include "app/app.h"

namespace formiqa {

// Installs every part into `app`, each restoring its saved work and adding its commands,
// snapshot members and page listeners.
void installParts(App& app);

}  // namespace formiqa
