#pragma once
// The commands of the saved logins: acctAdd, acctDel, acctLogin, credSave, credDismiss.
#include "app/commands.h"

namespace formiqa {

void addLoginCommands(std::map<std::string, Command>& table);

}  // namespace formiqa
