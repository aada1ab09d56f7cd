#pragma once
// A data folder of the fuzzer's own under /tmp for the whole process, removed when it exits.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace formiqa::fuzzing {

class FuzzDataDir {
 public:
  FuzzDataDir() {
    char pattern[] = "/tmp/formiqa-fuzz-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("FORMIQA_DATA_DIR", (root_ / "data").c_str(), 1);
    ::setenv("FORMIQA_OUT_DIR", (root_ / "out").c_str(), 1);
    ::setenv("HOME", root_.c_str(), 1);
    ::unsetenv("FORMIQA_PORTAL");
    ::unsetenv("FORMIQA_DEBUG");
    std::filesystem::create_directories(root_ / "data");
  }
  ~FuzzDataDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path data() const { return root_ / "data"; }
  std::filesystem::path root() const { return root_; }

  void write(const std::filesystem::path& path, std::string_view bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path root_;
};

// The process's folder, made on first use.
inline FuzzDataDir& fuzzDataDir() {
  static FuzzDataDir dir;
  return dir;
}

}  // namespace formiqa::fuzzing
