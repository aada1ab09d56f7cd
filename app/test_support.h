#pragma once
// Shared pieces of the unit tests: a temporary data folder and a recording browser.
#include "app/app.h"
#include "app/bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace formiqa::testing {

// Points FORMIQA_DATA_DIR (and HOME) at a fresh folder for the length of a test.
class TempDataDir {
 public:
  TempDataDir() {
    char pattern[] = "/tmp/formiqa-test-XXXXXX";
    path = ::mkdtemp(pattern);
    ::setenv("FORMIQA_DATA_DIR", (path / "data").c_str(), 1);
    ::setenv("HOME", path.c_str(), 1);
    ::unsetenv("FORMIQA_OUT_DIR");
    ::unsetenv("FORMIQA_PORTAL");
    ::unsetenv("FORMIQA_DEBUG");
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ~TempDataDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path data() const { return path / "data"; }
  std::filesystem::path path;
};

// Records every Bridge operation; EvalOnPortal runs only while `onPortal` is set.
class RecordingBridge : public Bridge {
 public:
  struct Op {
    std::string kind;
    std::string text;
  };
  void Eval(std::string script) override { record("eval", std::move(script)); }
  void Navigate(std::string url) override { record("navigate", std::move(url)); }
  void SetHTML(std::string html) override { record("html", std::move(html)); }
  void EvalOnPortal(std::string script, std::function<void()> notPortal) override {
    if (onPortal) {
      record("eval", std::move(script));
    } else {
      notPortal();
    }
  }

  void EvalOnOwnPage(std::string script) override { record("eval", std::move(script)); }

  std::vector<Op> ops() {
    std::lock_guard lock(m_);
    return ops_;
  }
  std::vector<std::string> texts(const std::string& kind, const std::string& containing = "") {
    std::vector<std::string> found;
    for (const Op& op : ops())
      if (op.kind == kind && op.text.find(containing) != std::string::npos) found.push_back(op.text);
    return found;
  }
  void clear() {
    std::lock_guard lock(m_);
    ops_.clear();
  }
  bool onPortal = true;

 private:
  void record(const char* kind, std::string text) {
    std::lock_guard lock(m_);
    ops_.push_back({kind, std::move(text)});
  }
  std::mutex m_;
  std::vector<Op> ops_;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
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
