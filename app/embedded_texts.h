#pragma once
// Texts built into the program from web/.
#include <string>

namespace formiqa {
extern const std::string pageScript;       // the page script, with the portal-host placeholder
extern const std::string pageWorldScript;  // its helper in the portal page's own world, likewise
extern const std::string homeHTML;    // the home page
}  // namespace formiqa
