#include "app/files.h"

#include "app/environment.h"
#include "app/replace_file.h"
#include "app/text_format.h"

#include <re2/re2.h>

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

std::expected<void, std::string> saveJSON(const std::string& name, const nlohmann::json& value) {
  fs::path path = dataDir() / name;
  if (auto written = writeFileAtomically(path, scriptJSON(value), 0600); !written)
    return std::unexpected(saveFailureText(path, written.error()));
  return {};
}

std::string saveFailureText(const fs::path& path, const WriteFailure& failure) {
  return "Could not save " + pathText(path) + ": " + failure.reason;
}

int removeSaveLeftovers(const fs::path& folder) {
  // mkstemp's six letters or digits (Linux), or the process and a count (Windows).
  static const RE2 leftover(R"(.+\.(json|dat|pdf|csv|png|txt)\.tmp(-[A-Za-z0-9]{6}|-[0-9]+-[0-9]+)?)");
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || !RE2::FullMatch(pathText(it->path().filename()), leftover)) continue;
    if (fs::remove(it->path(), ignored)) ++removed;
  }
  return removed;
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
