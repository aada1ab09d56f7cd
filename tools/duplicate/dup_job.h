#pragma once
// The duplicate job's commands: dupLoad (a sheet becomes the job), dupGoto, dupClear and
// openDupPage.
namespace formiqa {

class DupTool;

void addDupJobCommands(DupTool& dup);

}  // namespace formiqa
