// Explorer is started from the Windows folder (SystemRoot): here a folder holding the stand-in
// program built beside the tests, which records its arguments.
#include "app/fake_opener.h"

#include "app/environment.h"
#include "app/files.h"
#include "app/test_support.h"

#include <windows.h>

namespace formiqa::testing {

namespace fs = std::filesystem;

namespace {

fs::path besideThisProgram(const char* name) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path() / name;
}

}  // namespace

FakeOpener::FakeOpener(const fs::path& folder) : folder_(folder), saved_(environmentVariable("SystemRoot")) {
  fs::create_directories(folder);
  fs::copy_file(besideThisProgram("standin_explorer.exe"), folder / "explorer.exe",
                fs::copy_options::overwrite_existing);
  setEnvironmentVariable("SystemRoot", pathText(folder));
  setEnvironmentVariable("STANDIN_REPORT", pathText(folder / "arg"));
}

FakeOpener::~FakeOpener() { setEnvironmentVariable("SystemRoot", saved_); }

// The stand-in renames its finished record into place; reading it can still fail for a moment
// while Wine completes the rename, so the read is tried again until it gives the record. Starting a
// program under Wine while the other test shards run takes seconds at times.
std::string FakeOpener::taken() {
  std::string record;
  if (!eventually([&] { return !(record = readFile(folder_ / "arg")).empty(); }, std::chrono::seconds(20)))
    return "<not started>";
  fs::remove(folder_ / "arg");
  if (!record.starts_with("1|") || !record.ends_with("|")) return "<started with: " + record + ">";
  return record.substr(2, record.size() - 3);
}

}  // namespace formiqa::testing
