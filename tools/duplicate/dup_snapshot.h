#pragma once
// The duplicate job as the snapshot member `dup` the pages draw.
#include <nlohmann/json.hpp>

#include <string>

namespace formiqa {

class DupTool;

// The snapshot member `dup`: null without a job. The caller holds the part's `mu`.
nlohmann::json dupStateLocked(const DupTool& dup);
// The same member as the JSON text scriptJSON would make of it, built without the JSON tree.
// The caller holds the part's `mu`.
std::string dupStateTextLocked(const DupTool& dup);

}  // namespace formiqa
