#pragma once
// issueRecordExp: the clerk found on the portal the EXP that an unverified row's Create made, and
// gives its number; the row becomes done with it, as a row whose number a run read.
#include "tools/issue/issue_tool.h"

namespace formiqa {

void addExpByHandCommand(IssueTool& issue);

}  // namespace formiqa
