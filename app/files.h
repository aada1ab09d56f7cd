#pragma once
// The data folder (jobs, lists, logins, log, browser profile) and the output folder (results, PDFs).
#include "common/file_writes.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

// The environment variables that choose the data folder and the output folder.
inline constexpr const char* kDataDirVariable = "FORMIQA_DATA_DIR";
inline constexpr const char* kOutDirVariable = "FORMIQA_OUT_DIR";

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

// The JSON value saved in `name` in the data folder; none when there is no file. A file that is
// there but cannot be read, or is not JSON, fails with the reason.
std::expected<std::optional<nlohmann::json>, std::string> readSavedJSON(const std::string& name);

// Moves a saved file that could not be read out of the next save's way, kept for the clerk as
// <name>.unreadable-<date>, with -2, -3… after it when that name is taken. The name it now has, or
// the system's reason when it could not be moved.
std::expected<std::filesystem::path, std::string> moveAsideUnreadable(const std::filesystem::path& file);

// The text saved as a JSON string in `name` in the data folder; empty when there is none.
std::string loadSavedText(const std::string& name);

}  // namespace formiqa
