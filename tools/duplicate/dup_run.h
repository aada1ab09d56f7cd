#pragma once
// The duplicate run: dupStart and dupTest, the row loop and one row's attempt on the portal.
#include "app/commands.h"

namespace formiqa {

void addDupRunCommands(std::map<std::string, Command>& table);

}  // namespace formiqa
