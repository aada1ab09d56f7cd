#pragma once
// The data folder (jobs, lists, logins, log, browser profile) and the output folder (results, PDFs).
#include "common/file_writes.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace formiqa {

// FORMIQA_DATA_DIR, else <LOCALAPPDATA, XDG_DATA_HOME or ~/.local/share>/Formiqa; created if missing,
// and private to the user (0700 where the platform has permission bits).
std::filesystem::path dataDir();

// FORMIQA_OUT_DIR, else <the user's documents folder>/Formiqa; not created here.
std::filesystem::path outDir();

// The user's documents folder: ~/Documents (or ~ without one) on Linux, the Documents known folder
// on Windows.
std::filesystem::path documentsFolder();

// Writes the value compactly to `name` in the data folder as writeFileAtomically does. Fails with
// saveFailureText's text.
std::expected<void, std::string> saveJSON(const std::string& name, const nlohmann::json& value);

// Reads and parses `name` from the data folder; false when missing, unreadable or not JSON.
bool loadJSON(const std::string& name, nlohmann::json& target);

// The text saved as a JSON string in `name` in the data folder; empty when there is none.
std::string loadSavedText(const std::string& name);

}  // namespace formiqa
