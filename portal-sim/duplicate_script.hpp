// Page 3's own script for the answer modes that refuse Apply Changes in the browser.
#pragma once

#include <string>

// On Apply Changes (request SAVE) the page submits nothing. `errorBox` set: after a
// short pause the page's error area is replaced by it (the markup of APEX_ERROR_MESSAGE).
// Otherwise: an alert with `alertText`, then the page loads `reloadAddress`.
std::string duplicateRefusalScript(const std::string& errorBox, const std::string& alertText,
                                   const std::string& reloadAddress);
