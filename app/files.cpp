#include "app/files.h"

#include "app/environment.h"
#include "common/text_format.h"

#include <fstream>
#include <sstream>

namespace formiqa {

namespace fs = std::filesystem;

fs::path dataDir() {
  fs::path dir;
  if (std::string configured = environmentVariable("FORMIQA_DATA_DIR"); !configured.empty()) {
    dir = pathFromText(configured);
  } else {
    fs::path base = pathFromText(environmentVariable("LOCALAPPDATA"));
    if (base.empty()) base = pathFromText(environmentVariable("XDG_DATA_HOME"));
    if (base.empty()) base = pathFromText(environmentVariable("HOME")) / ".local" / "share";
    dir = base / "Formiqa";
  }
  // Private to the user: it holds the jobs, the log and the browser profile.
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ignored);
  return dir;
}

fs::path outDir() {
  if (std::string configured = environmentVariable("FORMIQA_OUT_DIR"); !configured.empty())
    return pathFromText(configured);
  return documentsFolder() / "Formiqa";
}

std::expected<void, std::string> saveJSON(const std::string& name, const nlohmann::json& value) {
  fs::path path = dataDir() / name;
  if (auto written = writeFileAtomically(path, scriptJSON(value), 0600); !written)
    return std::unexpected(saveFailureText(path, written.error()));
  return {};
}

bool loadJSON(const std::string& name, nlohmann::json& target) {
  std::ifstream in(dataDir() / name, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) return false;
  target = std::move(parsed);
  return true;
}

std::string loadSavedText(const std::string& name) {
  nlohmann::json saved;
  if (loadJSON(name, saved) && saved.is_string()) return saved.get<std::string>();
  return "";
}

}  // namespace formiqa
