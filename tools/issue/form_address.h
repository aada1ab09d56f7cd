#pragma once
// The EXP Issue form's address: remembered from the pages the clerk opens while no job runs, kept
// in form-url.json across restarts, and opened by the command openIssuePage.
#include "tools/issue/issue_tool.h"

#include <string>

namespace formiqa {

inline constexpr const char* kFormAddressFile = "form-url.json";

// The address saved by an earlier run, its page and session parts only; empty when there is none
// or it is not a text.
std::string loadSavedFormAddress();

// Adds the page listener that remembers the form address and the command openIssuePage.
void addFormAddress(IssueTool& issue);

}  // namespace formiqa
