#pragma once
// The issue job as the snapshot member `issue` the pages draw.
#include <nlohmann/json.hpp>

#include <string>

namespace formiqa {

class App;

// The snapshot member `issue`: null without a job. The caller holds `mu`.
nlohmann::json issueStateLocked(const App& app);
// The same member as the JSON text scriptJSON would make of it, built without the JSON tree.
// The caller holds `mu`.
std::string issueStateTextLocked(const App& app);

}  // namespace formiqa
