#include "app/open_path.h"

#include "app/environment.h"
#include "app/files.h"
#include "common/wide_text_windows.h"

#include <windows.h>

namespace formiqa {

// Explorer from the Windows folder, started directly with the path as its only argument: no shell
// reads the path, and Formiqa does not wait for the window.
void openPath(const std::string& path) {
  std::filesystem::path explorer = pathFromText(environmentVariable("SystemRoot")) / "explorer.exe";
  std::wstring line = commandLine({L"explorer.exe", wide(path)});
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(explorer.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
    return;
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
}

}  // namespace formiqa
