#pragma once
// dupApplied: the clerk found on the portal that an unverified row's Apply Changes was saved; the
// row becomes done, as a row whose answer a run read.
namespace formiqa {

class DupTool;

void addDupByHandCommand(DupTool& dup);

}  // namespace formiqa
