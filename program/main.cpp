// Formiqa's entry: starts the browser, builds the application, shows the home page and runs
// until the browser's window is closed.
#include "app/app.h"
#include "app/browser_launch.h"
#include "app/browser_window.h"
#include "app/embedded_texts.h"
#include "app/environment.h"
#include "app/files.h"
#include "app/log_file.h"
#include "app/msg_box.h"
#include "app/portal_address.h"
#include "app/process_control.h"
#include "app/single_instance.h"
#include "app/version.h"
#include "program/parts.h"

#include <sodium.h>

#include <cstdlib>

using namespace formiqa;

// Temporary files of saves cut off by a kill or a power cut, in the folders Formiqa writes to. Only
// once this process holds the data folder.
void removeLeftoversOfCutOffSaves(const std::filesystem::path& data) {
  std::filesystem::path out = outDir();
  int removed = 0;
  for (const auto& folder : {data, out / "PDF", out / "Results", out / "Results" / "evidence"})
    removed += removeSaveLeftovers(folder);
  if (removed > 0) logf("removed %d temporary files left by saves that were cut off", removed);
}

int main() {
  prepareProcess();
  if (sodium_init() < 0) {
    msgBox("The encryption library could not be started.");
    return 1;
  }
  setEnvironmentVariable("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", kNoThrottlingSwitches);
  std::filesystem::path data = dataDir();
  if (auto claimed = claimDataFolder(data); !claimed) {
    logf("Formiqa ends: %s", claimed.error());
    msgBox(claimed.error() == kAlreadyOpen ? std::string(kAlreadyOpen) + ".\n\nUse its window; it may be behind other windows."
                                           : "Formiqa could not start: " + claimed.error());
    return 1;
  }

  auto browser = chooseBrowser(installedBrowsers());
  if (!browser) {
    logf("%s", browser.error().logLine);
    msgBox(browser.error().message);
    return 1;
  }
  auto window = BrowserWindow::open(*browser, data, currentPortalOrigin());
  if (!window) {
    logf("Formiqa ends: the browser could not be started: %s", window.error());
    msgBox("The browser could not be started: " + window.error() + "\n\nIts own messages are in " +
           pathText(data / "browser.log"));
    return 1;
  }
  removeLeftoversOfCutOffSaves(data);
  // A request to end (logout, Ctrl+C) closes the browser, which then ends Formiqa as a closed window does.
  onEndRequest([&window] { (*window)->requestClose(); });

  App app((*window)->host(), homeHTML);
  installParts(app);
  if (auto connected = (*window)->connect(app); !connected) logf("page script not installed: %s", connected.error());
  logf("=== Formiqa %s start ===", kVersion);
  (*window)->host().setHTML(homeHTML);

  (*window)->waitUntilClosed();
  writeLastLogLine("=== Formiqa end: the browser has closed ===");
  // Nothing is saved at close: every job is saved after each row, and the row in hand is started
  // again at the next start. Tasks still running end with the process.
  std::_Exit(0);
}
