#include "app/files.h"

#include "app/text_format.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

fs::path homeDir() { return env("HOME"); }

bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

fs::path dataDir() {
  fs::path dir;
  if (std::string configured = env("FORMIQA_DATA_DIR"); !configured.empty()) {
    dir = configured;
  } else {
    fs::path base = env("LOCALAPPDATA");
    if (base.empty()) base = env("XDG_DATA_HOME");
    if (base.empty()) base = homeDir() / ".local" / "share";
    dir = base / "Formiqa";
  }
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return dir;
}

fs::path outDir() {
  if (std::string configured = env("FORMIQA_OUT_DIR"); !configured.empty()) return configured;
  fs::path base = homeDir();
  std::error_code ignored;
  if (fs::is_directory(base / "Documents", ignored)) base /= "Documents";
  return base / "Formiqa";
}

bool writeFileAtomically(const fs::path& path, std::string_view content, int mode) {
  fs::path temporary = path;
  temporary += ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // Flushed before the rename, so a power cut cannot put an empty file in place of the last good one.
  bool written = writeAll(fd, content) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) return false;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return false;
  syncFolder(path.parent_path());
  return true;
}

void saveJSON(const std::string& name, const nlohmann::json& value) {
  writeFileAtomically(dataDir() / name, scriptJSON(value));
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
