#pragma once
// Finding and starting the browser with its DevTools pipe on descriptors 3 and 4.
#include "app/app.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace formiqa {

// Keeps the portal's timers and scripts running at full speed while the window is hidden or covered.
inline constexpr const char* kNoThrottlingSwitches =
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows "
    "--disable-features=CalculateNativeWinOcclusion,IntensiveWakeUpThrottling";

// The window's first page. Chromium gives an app window (no tabs, no address bar) only for an
// address it would show: for about:blank it opens an ordinary browser window.
inline constexpr const char* kAppWindowPage = "data:text/html,%3Ctitle%3EFormiqa%3C/title%3E";

struct BrowserProcess {
  pid_t pid = -1;
  int writeFd = -1;  // the browser reads its commands here
  int readFd = -1;   // and writes its answers and events here
};

// FORMIQA_BROWSER when set, else the first of chromium, chromium-browser, google-chrome,
// microsoft-edge on PATH; nothing when there is none.
std::optional<std::string> findBrowser();

// The command-line switches: the window, the profile in the data folder, the quiet and
// no-throttling switches, headless and the DevTools port for tests.
std::vector<std::string> browserArguments(const std::filesystem::path& profileDir);

// Starts the browser; its own output goes to `outputFile`.
Result<BrowserProcess> launchBrowser(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& outputFile);

// Waits for the browser to end, asking it to close, then ending it, if it does not.
void waitForBrowserExit(pid_t pid);

}  // namespace formiqa
