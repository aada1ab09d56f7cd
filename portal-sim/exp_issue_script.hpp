// Page 419's own script: the contract lookup on Enter in P419_TOS_NO.
#pragma once

#include <string_view>

extern const std::string_view expIssueScript;
