#pragma once
// The Duplicate Reporting form's check, before a run's first row and with the command
// dupCheckForm. Before a Search the page holds the search form alone: its three boxes and Search.
// The items of the field map and Apply Changes come with an EXP shown after a Search, and are
// checked, by their element ids as the fill finds them, whenever the page shows one.
#include "tools/duplicate/dup_cfg.h"
#include "tools/sheet/form_check.h"

namespace formiqa {

class DupTool;

FormNeeds dupFormNeeds(const DupCfg& cfg);

// Checks the Duplicate Reporting page shown now, or opened at its remembered address, against
// the active configuration.
FormCheck checkDupForm(DupTool& dup);

void addDupFormCheckCommand(DupTool& dup);

}  // namespace formiqa
