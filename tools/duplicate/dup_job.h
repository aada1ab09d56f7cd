#pragma once
// The duplicate job's commands: dupLoad (a sheet becomes the job), dupGoto, dupClear, dupRelease
// (an unverified row the clerk found not applied is worked again) and openDupPage.
namespace formiqa {

class DupTool;

void addDupJobCommands(DupTool& dup);

}  // namespace formiqa
