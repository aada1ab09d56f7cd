#include "app/log_file.h"

#include "app/files.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sys/stat.h>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

std::mutex logFileMutex;

std::string localTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void rotateIfLarge(const fs::path& file) {
  std::error_code error;
  auto size = fs::file_size(file, error);
  if (error || static_cast<long long>(size) <= kLogRotateBytes) return;
  fs::path old = file;
  old += ".old";
  fs::rename(file, old, error);
}

}  // namespace

void writeLogLine(std::string_view text) {
  std::string line = localTimestamp() + " " + std::string(text) + "\n";
  std::lock_guard lock(logFileMutex);
  fs::path file = dataDir() / "app.log";
  rotateIfLarge(file);
  if (std::FILE* out = std::fopen(file.c_str(), "ae")) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
  }
  if (const char* debug = std::getenv("FORMIQA_DEBUG"); debug && *debug) {
    std::cout << line << std::flush;
  }
}

}  // namespace formiqa
