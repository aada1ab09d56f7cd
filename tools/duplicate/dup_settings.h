#pragma once
// The Duplicate Reporting tool's Settings view: the field table, the waits and the wait mode as the
// side panel shows and changes them (dupSettings, dupSettingSet, dupSettingReset). Each accepted
// change is written to config.json at once and put in force; none while a Duplicate run goes.
#include "tools/duplicate/dup_tool.h"

namespace formiqa {

void addDupSettingsCommands(DupTool& dup);

}  // namespace formiqa
