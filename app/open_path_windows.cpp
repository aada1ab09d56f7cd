#include "app/open_path.h"

#include "app/environment.h"
#include "app/files.h"
#include "common/wide_text_windows.h"

#include <windows.h>

namespace formiqa {

namespace {

// Explorer from the Windows folder, started directly with its command line: no shell reads the
// path, and Formiqa does not wait for the window.
void startExplorer(std::wstring line) {
  std::filesystem::path explorer = pathFromText(environmentVariable("SystemRoot")) / "explorer.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(explorer.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
    return;
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
}

}  // namespace

// The path as Explorer's only argument.
void openPath(const std::string& path) { startExplorer(commandLine({L"explorer.exe", wide(path)})); }

// Explorer reads /select, with the path in quotes right after the comma, not as a quoted whole; a
// Windows path holds no quote, so nothing in it can end the quotes.
void showInFolder(const std::string& file) {
  startExplorer(L"explorer.exe /select,\"" + wide(file) + L"\"");
}

}  // namespace formiqa
