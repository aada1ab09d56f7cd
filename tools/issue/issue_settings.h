#pragma once
// The EXP Issue tool's Settings view: the field map, the waits and the wait mode as the side panel
// shows and changes them (issueSettings, issueSettingSet, issueSettingReset). Each accepted change
// is written to config.json at once and put in force; none while an EXP Issue run goes.
#include "tools/issue/issue_tool.h"

namespace formiqa {

void addIssueSettingsCommands(IssueTool& issue);

}  // namespace formiqa
