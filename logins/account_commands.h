#pragma once
// The commands of the saved logins: acctAdd, acctDel, acctLogin, credSave, credDismiss.
#include "app/commands.h"

#include "logins/logins.h"

namespace formiqa {

void addLoginCommands(App& app, Logins& logins);

}  // namespace formiqa
