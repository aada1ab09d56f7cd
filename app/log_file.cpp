#include "app/log_file.h"

#include "app/environment.h"
#include "app/files.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

std::mutex logFileMutex;
bool logEnded = false;  // guarded by logFileMutex

void rotateIfLarge(const fs::path& file) {
  std::error_code error;
  auto size = fs::file_size(file, error);
  if (error || static_cast<long long>(size) <= kLogRotateBytes) return;
  fs::path old = file;
  old += ".old";
  fs::rename(file, old, error);
}

}  // namespace

std::string localTimestamp() { return localTimestamp(static_cast<int64_t>(std::time(nullptr)) * 1000); }

std::string localTimestamp(int64_t millis) {
  std::time_t now = static_cast<std::time_t>(millis / 1000);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

static void appendLogLineLocked(std::string_view text) {
  if (logEnded) return;
  std::string line = localTimestamp() + " " + std::string(text) + "\n";
  fs::path file = dataDir() / "app.log";
  rotateIfLarge(file);
  appendToFile(file, line);
  if (!environmentVariable("FORMIQA_DEBUG").empty()) {
    std::cout << line << std::flush;
  }
}

void writeLogLine(std::string_view text) {
  std::lock_guard lock(logFileMutex);
  appendLogLineLocked(text);
}

void writeLastLogLine(std::string_view text) {
  std::lock_guard lock(logFileMutex);
  appendLogLineLocked(text);
  logEnded = true;
}

}  // namespace formiqa
