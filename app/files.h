#pragma once
// The data folder (jobs, lists, logins, log, browser profile) and the output folder (results, PDFs).
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace formiqa {

// FORMIQA_DATA_DIR, else <LOCALAPPDATA, XDG_DATA_HOME or ~/.local/share>/Formiqa; created if missing.
std::filesystem::path dataDir();

// FORMIQA_OUT_DIR, else ~/Documents/Formiqa (or ~/Formiqa without Documents); not created here.
std::filesystem::path outDir();

// Writes the value compactly to `name` in the data folder through `name`.tmp, flushed to disk and
// renamed into place, so a reader finds the old or the new complete file. Reports nothing.
void saveJSON(const std::string& name, const nlohmann::json& value);

// Reads and parses `name` from the data folder; false when missing, unreadable or not JSON.
bool loadJSON(const std::string& name, nlohmann::json& target);

// Writes a whole file through a flushed temporary file and a rename; false when anything failed.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content, int mode = 0644);

}  // namespace formiqa
