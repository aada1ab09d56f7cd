#include "app/files.h"

#include "app/environment.h"
#include "app/log_file.h"
#include "common/text_format.h"

namespace formiqa {

namespace fs = std::filesystem;

fs::path dataDir() {
  fs::path dir;
  if (std::string configured = environmentVariable(kDataDirVariable); !configured.empty()) {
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
  if (std::string configured = environmentVariable(kOutDirVariable); !configured.empty())
    return pathFromText(configured);
  return documentsFolder() / "Formiqa";
}

std::expected<void, std::string> saveJSON(const std::string& name, const nlohmann::json& value) {
  fs::path path = dataDir() / name;
  if (auto written = writeFileAtomically(path, scriptJSON(value), 0600); !written)
    return std::unexpected(saveFailureText(path, written.error(), kDataDirVariable));
  return {};
}

bool loadJSON(const std::string& name, nlohmann::json& target) {
  auto saved = readSavedJSON(name);
  if (!saved || !*saved) return false;
  target = std::move(**saved);
  return true;
}

std::expected<std::optional<nlohmann::json>, std::string> readSavedJSON(const std::string& name) {
  auto text = readWholeFile(dataDir() / name);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  nlohmann::json parsed = nlohmann::json::parse(**text, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("not readable as saved by Formiqa");
  return parsed;
}

std::expected<fs::path, std::string> moveAsideUnreadable(const fs::path& file) {
  std::string base = pathText(file.filename()) + ".unreadable-" + localTimestamp().substr(0, 10);
  fs::path aside = file.parent_path() / pathFromText(base);
  std::error_code error;
  for (int n = 2; fs::exists(fs::symlink_status(aside, error)); ++n)
    aside = file.parent_path() / pathFromText(base + "-" + std::to_string(n));
  fs::rename(file, aside, error);
  if (error) return std::unexpected(error.message());
  return aside;
}

std::string loadSavedText(const std::string& name) {
  nlohmann::json saved;
  if (loadJSON(name, saved) && saved.is_string()) return saved.get<std::string>();
  return "";
}

}  // namespace formiqa
