#pragma once
// Finding and starting the browser with its DevTools pipe handed over.
#include "common/result.h"
#include "app/cdp_pipe.h"

#include <filesystem>
#include <optional>
#include <string>
#include <cstdint>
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
  std::intptr_t process = -1;  // the process id on Linux, the process handle on Windows
  PipeEnd toBrowser = -1;      // the browser reads its commands here
  PipeEnd fromBrowser = -1;    // and writes its answers and events here
};

// A browser this machine has.
struct FoundBrowser {
  std::string program;         // the file to start
  std::string name;            // "Microsoft Edge", "Google Chrome", or the file's own name
  std::string blockingPolicy;  // the organisation's policy that turns its DevTools pipe off; empty when none
};

// Linux: FORMIQA_BROWSER when set, else the first of chromium, chromium-browser, google-chrome,
// microsoft-edge on PATH. Windows: FORMIQA_BROWSER, else Microsoft Edge, then Google Chrome, by
// the registry's App Paths and their standard install folders, each with its policies read. Most
// wanted first; empty when there is none.
std::vector<FoundBrowser> installedBrowsers();

// Why no browser can be used: a line for the log and the text for the clerk.
struct NoUsableBrowser {
  std::string logLine;
  std::string message;
};

// The first of `browsers` whose policy leaves its pipe on.
std::expected<FoundBrowser, NoUsableBrowser> chooseBrowser(const std::vector<FoundBrowser>& browsers);

// The four lines for the clerk when no browser was found: what is missing and where to get it.
std::string noBrowserMessage();

// The command-line switches: the window, the profile in the data folder, the quiet and
// no-throttling switches, headless and the DevTools port for tests.
std::vector<std::string> browserArguments(const std::filesystem::path& profileDir);

// The switches only one platform needs.
std::vector<std::string> platformBrowserSwitches();

// Starts the browser; its own output goes to `outputFile`.
Result<BrowserProcess> launchBrowser(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& outputFile);

// Ends the browser and every process it started, at once.
void endBrowserNow(const BrowserProcess& process);

// Waits for the browser to end, asking it to close, then ending it, if it does not.
void waitForBrowserExit(const BrowserProcess& process);

}  // namespace formiqa
