#include "app/files.h"

#include "app/environment.h"
#include "app/replace_file.h"
#include "app/text_format.h"

#include <array>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

// One lock per file would grow with every PDF saved; a fixed set, chosen by the path, is enough.
std::mutex& saveLockFor(const fs::path& path) {
  static std::array<std::mutex, 64> locks;
  return locks[std::hash<fs::path::string_type>{}(path.native()) % locks.size()];
}

}  // namespace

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

std::string pathText(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromText(std::string_view utf8Text) { return fs::path(std::u8string(utf8Text.begin(), utf8Text.end())); }

std::expected<void, WriteFailure> writeFileAtomically(const fs::path& path, std::string_view content, int mode) {
  std::lock_guard lock(saveLockFor(path));
  return replaceFile(path, content, mode);
}

void saveJSON(const std::string& name, const nlohmann::json& value) {
  writeFileAtomically(dataDir() / name, scriptJSON(value), 0600);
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

}  // namespace formiqa
