// xdg-open on PATH replaced by a script that records its argument.
#include "app/fake_opener.h"

#include "app/environment.h"
#include "app/test_support.h"

namespace formiqa::testing {

namespace fs = std::filesystem;

FakeOpener::FakeOpener(const fs::path& folder) : folder_(folder), saved_(environmentVariable("PATH")) {
  fs::create_directories(folder);
  std::ofstream(folder / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (folder / "arg.tmp").string()
                                    << "\"\nmv \"" << (folder / "arg.tmp").string() << "\" \""
                                    << (folder / "arg").string() << "\"\n";
  fs::permissions(folder / "xdg-open", fs::perms::owner_all);
  setEnvironmentVariable("PATH", folder.string() + ":" + saved_);
}

FakeOpener::~FakeOpener() { setEnvironmentVariable("PATH", saved_); }

std::string FakeOpener::taken() {
  if (!eventually([&] { return fs::exists(folder_ / "arg"); })) return "<not started>";
  std::string arg = readFile(folder_ / "arg");
  fs::remove(folder_ / "arg");
  return arg;
}

}  // namespace formiqa::testing
