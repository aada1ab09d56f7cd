#pragma once
// Shared pieces of the unit tests: temporary folders, the files in them, waiting on a condition.
#include "common/file_writes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace formiqa::testing {

// A folder of its own under the system's temporary folder.
inline std::filesystem::path makeTempFolder() {
  static std::atomic<unsigned> made{0};
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    auto folder = base / ("formiqa-test-" + std::to_string(stamp) + "-" + std::to_string(made++));
    if (std::filesystem::create_directory(folder)) return folder;
  }
}

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() : path(makeTempFolder()) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The names in `folder`, sorted: what a save left behind.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (std::filesystem::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
    names.push_back(pathText(it->path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Waits up to `limit` for `condition`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace formiqa::testing
