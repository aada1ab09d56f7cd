#pragma once
// The issue job as the snapshot member `issue` the pages draw.
#include <nlohmann/json.hpp>

#include <string>

namespace formiqa {

class IssueTool;

// The snapshot member `issue`: null without a job. The caller holds the tool's `mu`.
nlohmann::json issueStateLocked(const IssueTool& issue);
// The same member as the JSON text scriptJSON would make of it, built without the JSON tree.
// The caller holds the tool's `mu`.
std::string issueStateTextLocked(const IssueTool& issue);

}  // namespace formiqa
