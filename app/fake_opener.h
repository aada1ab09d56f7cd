#pragma once
// For tests: stands in for the desktop's opener (xdg-open on Linux, Explorer on Windows) and
// records the path it was given.
#include <filesystem>
#include <string>

namespace formiqa::testing {

class FakeOpener {
 public:
  // The stand-in and its record live in `folder`.
  explicit FakeOpener(const std::filesystem::path& folder);
  ~FakeOpener();
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // The path of the last start, once it has run; "<not started>" when none came.
  std::string taken();

 private:
  std::filesystem::path folder_;
  std::string saved_;  // the setting the stand-in replaced
};

}  // namespace formiqa::testing
