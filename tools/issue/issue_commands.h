#pragma once
// The EXP Issue commands of the job: loadRows, issueClear, issueGoto, issueOpt, issueRelease.
#include "app/commands.h"
#include "tools/issue/issue_tool.h"

namespace formiqa {

void addIssueCommands(IssueTool& issue);

}  // namespace formiqa
