// Oracle JET date pickers as the portal's pages have them: each oj-input-date
// builds its inner input some time after the page has loaded.
#pragma once

#include <string_view>

// Builds every oj-input-date of the page after its data-sim-build-ms delay.
extern const std::string_view jetDateScript;
