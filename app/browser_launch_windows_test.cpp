#include "app/browser_launch.h"

#include "app/files.h"
#include "app/test_support.h"

#include <windows.h>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::TempDataDir;

const wchar_t* kAppPaths = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Program folders and App Paths entries of this user, all made up for the test and removed after.
class BrowserSearch : public ::testing::Test {
 protected:
  BrowserSearch() {
    for (const char* name : {"FORMIQA_BROWSER", "ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"}) {
      saved_.emplace_back(name, environmentVariable(name));
      unsetEnvironmentVariable(name);
    }
    removeAppPaths();
  }
  ~BrowserSearch() override {
    removeAppPaths();
    for (const auto& [name, value] : saved_)
      if (value.empty()) unsetEnvironmentVariable(name.c_str());
      else setEnvironmentVariable(name.c_str(), value);
  }

  static void removeAppPaths() {
    for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"}) ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kAppPaths) + exe).c_str());
  }
  fs::path program(const fs::path& relative) {
    fs::path file = (temp.path / relative).make_preferred();
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "MZ";
    return file;
  }
  void registerAppPath(const wchar_t* exe, const fs::path& file) {
    std::wstring value = file.wstring();
    ::RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(kAppPaths) + exe).c_str(), nullptr, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  TempDataDir temp;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(BrowserSearch, EdgeBeforeChromeByAppPathsThenByTheirInstallFolders) {
  EXPECT_FALSE(findBrowser()) << "nothing installed";

  fs::path chromeFolder = program("x86/Google/Chrome/Application/chrome.exe");
  setEnvironmentVariable("ProgramFiles(x86)", pathText(temp.path / "x86"));
  EXPECT_EQ(findBrowser(), pathText(chromeFolder));

  fs::path chromeRegistered = program("elsewhere/chrome.exe");
  registerAppPath(L"chrome.exe", chromeRegistered);
  EXPECT_EQ(findBrowser(), pathText(chromeRegistered));

  fs::path edgeFolder = program("pf/Microsoft/Edge/Application/msedge.exe");
  setEnvironmentVariable("ProgramFiles", pathText(temp.path / "pf"));
  EXPECT_EQ(findBrowser(), pathText(edgeFolder)) << "Edge's install folder comes before Chrome's entry";

  fs::path edgeRegistered = program("\xE0\xA6\xB0\xE0\xA6\xB9/msedge.exe");
  registerAppPath(L"msedge.exe", edgeRegistered);
  EXPECT_EQ(findBrowser(), pathText(edgeRegistered));

  registerAppPath(L"msedge.exe", temp.path / "gone" / "msedge.exe");
  EXPECT_EQ(findBrowser(), pathText(edgeFolder)) << "an entry naming a missing file is passed over";
}

TEST_F(BrowserSearch, TheSettingWinsAndMustNameAnExistingFile) {
  program("pf/Microsoft/Edge/Application/msedge.exe");
  setEnvironmentVariable("ProgramFiles", pathText(temp.path / "pf"));
  fs::path chosen = program("mine/browser.exe");
  setEnvironmentVariable("FORMIQA_BROWSER", pathText(chosen));
  EXPECT_EQ(findBrowser(), pathText(chosen));
  setEnvironmentVariable("FORMIQA_BROWSER", pathText(temp.path / "missing.exe"));
  EXPECT_FALSE(findBrowser());
}

}  // namespace
}  // namespace formiqa
