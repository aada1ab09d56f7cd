#pragma once
// The duplicate run: dupStart and dupTest, the row loop and one row's attempt on the portal.
namespace formiqa {

class DupTool;

void addDupRunCommands(DupTool& dup);

}  // namespace formiqa
