#pragma once
// The EXP Issue commands of the job: loadRows, issueClear, issueGoto, issueOpt.
#include "app/commands.h"

namespace formiqa {

void addIssueCommands(std::map<std::string, Command>& table);

}  // namespace formiqa
