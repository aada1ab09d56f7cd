#pragma once
// The EXP Issue run: issueStart and issueTest, the row loop and one row's attempt.
#include "app/commands.h"
#include "tools/issue/issue_tool.h"

namespace formiqa {

void addIssueRunCommands(IssueTool& issue);

}  // namespace formiqa
