#pragma once
// The EXP Issue run: issueStart and issueTest, the row loop and one row's attempt.
#include "app/commands.h"

namespace formiqa {

void addIssueRunCommands(std::map<std::string, Command>& table);

}  // namespace formiqa
