/*
 * Checks which browsers are found, in what order, and which one is chosen, against made-up files,
 * environment variables and registry values. The fixture clears the variables and maps a fresh key
 * over HKCU before a test, then restores both in its destructor. Each expectation searches again,
 * so it sees the files and settings made up to that line. Within a test the state builds up, and
 * later steps lean on earlier ones.
 */
#include "app/browser_launch.h"

#include "app/files.h"
#include "app/test_support.h"

#include <windows.h>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::TempDataDir;

// Ends in a backslash because registerAppPath() appends the program's file name directly to form
// the subkey.
const wchar_t* kAppPaths = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const wchar_t* kEdgePolicies = L"SOFTWARE\\Policies\\Microsoft\\Edge";
const wchar_t* kChromePolicies = L"SOFTWARE\\Policies\\Google\\Chrome";

// The programs of installedBrowsers(), most wanted first.
std::vector<std::string> programs() {
  std::vector<std::string> found;
  for (const FoundBrowser& browser : installedBrowsers()) found.push_back(browser.program);
  return found;
}

// Gives "" when nothing is found, so a failed search shows up as a mismatch instead of front() on
// an empty vector.
std::string firstProgram() {
  std::vector<std::string> found = programs();
  return found.empty() ? "" : found.front();
}

// Program folders, App Paths entries and policies of this user, all made up for the test. The test
// shards run side by side: each sees a user's registry of its own, a key mapped over HKCU.
class BrowserSearch : public ::testing::Test {
 protected:
  BrowserSearch() {
    // Each value is saved before it is cleared, so settings of the real machine neither reach the
    // search nor get lost.
    for (const char* name : {"FORMIQA_BROWSER", "ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"}) {
      saved_.emplace_back(name, environmentVariable(name));
      unsetEnvironmentVariable(name);
    }
    // The process id keeps shards that run at once apart; the delete below removes leftovers of an
    // earlier process with the same id. The key has to be created before the override, while HKCU
    // still means the real one.
    ownUser_ = L"Software\\FormiqaTest\\" + std::to_wstring(::GetCurrentProcessId());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, ownUser_.c_str());
    ::RegCreateKeyExW(HKEY_CURRENT_USER, ownUser_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &ownUserKey_, nullptr);
    // From here on HKCU leads to ownUserKey_ for the whole process, so the searched code reads
    // what the tests write.
    EXPECT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, ownUserKey_), ERROR_SUCCESS);
  }
  // The override goes first: while it holds, ownUser_ would be looked up inside the mapped key and
  // the final delete would miss the real one.
  ~BrowserSearch() override {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegCloseKey(ownUserKey_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, ownUser_.c_str());
    for (const auto& [name, value] : saved_)
      if (value.empty()) unsetEnvironmentVariable(name.c_str());
      else setEnvironmentVariable(name.c_str(), value);
  }

  static void setPolicy(const wchar_t* key, const wchar_t* name, DWORD value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof value);
  }
  // Two bytes are enough, as the tests need the file to exist and never start it. The separators
  // are made native so that the path's text can be compared with the one found.
  fs::path program(const fs::path& relative) {
    fs::path file = (temp.path / relative).make_preferred();
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "MZ";
    return file;
  }
  void registerAppPath(const wchar_t* exe, const fs::path& file) {
    // The null value name below sets the key's default value. Its size counts bytes with the
    // ending null: a path of 10 characters takes (10 + 1) * 2 = 22.
    std::wstring value = file.wstring();
    ::RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(kAppPaths) + exe).c_str(), nullptr, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  TempDataDir temp;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
  std::wstring ownUser_;
  HKEY ownUserKey_ = nullptr;
};

TEST_F(BrowserSearch, EdgeBeforeChromeByAppPathsThenByTheirInstallFolders) {
  EXPECT_TRUE(installedBrowsers().empty()) << "nothing installed";

  // The steps go from the least wanted source to the most wanted, so each new one has to displace
  // the program that was first before it.
  fs::path chromeFolder = program("x86/Google/Chrome/Application/chrome.exe");
  setEnvironmentVariable("ProgramFiles(x86)", pathText(temp.path / "x86"));
  EXPECT_EQ(firstProgram(), pathText(chromeFolder));

  fs::path chromeRegistered = program("elsewhere/chrome.exe");
  registerAppPath(L"chrome.exe", chromeRegistered);
  EXPECT_EQ(firstProgram(), pathText(chromeRegistered));

  fs::path edgeFolder = program("pf/Microsoft/Edge/Application/msedge.exe");
  setEnvironmentVariable("ProgramFiles", pathText(temp.path / "pf"));
  EXPECT_EQ(firstProgram(), pathText(edgeFolder)) << "Edge's install folder comes before Chrome's entry";

  // A folder name outside ASCII also tests the path's way through the wide registry value and back
  // to text.
  fs::path edgeRegistered = program("\xE0\xA6\xB0\xE0\xA6\xB9/msedge.exe");
  registerAppPath(L"msedge.exe", edgeRegistered);
  EXPECT_EQ(firstProgram(), pathText(edgeRegistered));

  // Overwrites the entry set above, so edgeRegistered still exists but is no longer named
  // anywhere.
  registerAppPath(L"msedge.exe", temp.path / "gone" / "msedge.exe");
  EXPECT_EQ(firstProgram(), pathText(edgeFolder)) << "an entry naming a missing file is passed over";
}

TEST_F(BrowserSearch, TheSettingWinsAndMustNameAnExistingFile) {
  // With Edge in place, the first check shows the setting beating a found browser, and the last
  // shows that a wrong setting yields an empty list, not a fall back to Edge.
  program("pf/Microsoft/Edge/Application/msedge.exe");
  setEnvironmentVariable("ProgramFiles", pathText(temp.path / "pf"));
  fs::path chosen = program("mine/browser.exe");
  setEnvironmentVariable("FORMIQA_BROWSER", pathText(chosen));
  EXPECT_EQ(firstProgram(), pathText(chosen));
  setEnvironmentVariable("FORMIQA_BROWSER", pathText(temp.path / "missing.exe"));
  EXPECT_TRUE(installedBrowsers().empty());
}

// An organisation's policy that turns remote debugging off stops the pipe: that browser is passed
// over for the other, and when both are blocked the clerk is told which policy to change.
TEST_F(BrowserSearch, ABrowserWhosePolicyTurnsThePipeOffIsPassedOver) {
  fs::path edge = program("edge/msedge.exe"), chrome = program("chrome/chrome.exe");
  registerAppPath(L"msedge.exe", edge);
  registerAppPath(L"chrome.exe", chrome);
  EXPECT_EQ(programs(), (std::vector<std::string>{pathText(edge), pathText(chrome)}));
  EXPECT_EQ(chooseBrowser(installedBrowsers())->name, "Microsoft Edge");

  setPolicy(kEdgePolicies, L"RemoteDebuggingAllowed", 1);
  setPolicy(kEdgePolicies, L"DeveloperToolsAvailability", 1);
  EXPECT_EQ(chooseBrowser(installedBrowsers())->name, "Microsoft Edge") << "allowed is no block";

  // One blocking value is enough: RemoteDebuggingAllowed is still 1 from above, yet Edge is passed
  // over.
  setPolicy(kEdgePolicies, L"DeveloperToolsAvailability", 2);
  auto chosen = chooseBrowser(installedBrowsers());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->program, pathText(chrome));

  // Edge stays blocked from the step before, so no browser is left to choose and the message must
  // list both.
  setPolicy(kChromePolicies, L"RemoteDebuggingAllowed", 0);
  auto refused = chooseBrowser(installedBrowsers());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().logLine, "Formiqa ends: the organisation's browser policy blocks Formiqa");
  EXPECT_NE(refused.error().message.find("Your organisation's browser policy blocks Formiqa."), std::string::npos);
  EXPECT_NE(refused.error().message.find("Microsoft Edge: HKCU\\SOFTWARE\\Policies\\Microsoft\\Edge\\DeveloperToolsAvailability = 2"),
            std::string::npos) << refused.error().message;
  EXPECT_NE(refused.error().message.find("Google Chrome: HKCU\\SOFTWARE\\Policies\\Google\\Chrome\\RemoteDebuggingAllowed = 0"),
            std::string::npos) << refused.error().message;

  // The browser the clerk named is judged by its policies too.
  setEnvironmentVariable("FORMIQA_BROWSER", pathText(chrome));
  // A blocked browser stays in the list with its policy noted; turning it down is left to
  // chooseBrowser().
  EXPECT_EQ(installedBrowsers().front().blockingPolicy, "HKCU\\SOFTWARE\\Policies\\Google\\Chrome\\RemoteDebuggingAllowed = 0");
}

}  // namespace
}  // namespace formiqa
