#pragma once
// The EXP Issue form's check: the contract box, every field of the field map by its label and the
// Create button, before a run's first row and with the command issueCheckForm.
#include "tools/issue/filler_cfg.h"
#include "tools/sheet/form_check.h"

namespace formiqa {

class IssueTool;

// What the EXP Issue form must hold for the configuration: each label once, in filling order.
FormNeeds issueFormNeeds(const FillerCfg& cfg);

// Checks the EXP Issue form shown now, or opened at its remembered address, against the
// configuration in force.
FormCheck checkIssueForm(IssueTool& issue);

void addIssueFormCheckCommand(IssueTool& issue);

}  // namespace formiqa
