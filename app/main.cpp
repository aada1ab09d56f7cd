// Formiqa's entry: starts the browser, builds the application, shows the home page and runs
// until the browser's window is closed.
#include "app/app.h"
#include "app/browser_window.h"
#include "app/embedded_texts.h"
#include "app/files.h"
#include "app/log_file.h"
#include "app/msg_box.h"
#include "app/portal_address.h"
#include "app/version.h"

#include <sodium.h>

#include <csignal>
#include <cstdlib>
#include <thread>

using namespace formiqa;

namespace {

constexpr const char* kNoBrowser =
    "Chromium was not found.\n\nInstall it from:\nyour system's packages (Debian: sudo apt-get install chromium), "
    "or set FORMIQA_BROWSER to the browser to use.";

sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

// A request to end (logout, Ctrl+C) closes the browser, which then ends Formiqa as a closed window does.
void closeOnTermination(BrowserWindow& window, const sigset_t& signals) {
  std::thread([&window, signals] {
    int received;
    if (sigwait(&signals, &received) == 0) window.requestClose();
  }).detach();
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t termination = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &termination, nullptr);
  if (sodium_init() < 0) {
    msgBox("The encryption library could not be started.");
    return 1;
  }
  ::setenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", kNoThrottlingSwitches, 1);
  std::filesystem::path data = dataDir();

  std::optional<std::string> program = findBrowser();
  if (!program) {
    msgBox(kNoBrowser);
    return 1;
  }
  auto window = BrowserWindow::open(*program, data, currentPortalHost());
  if (!window) {
    msgBox("Chromium could not be started: " + window.error() + "\n\nIts own messages are in " +
           (data / "browser.log").string());
    return 1;
  }
  closeOnTermination(**window, termination);

  App app((*window)->host(), homeHTML);
  if (auto connected = (*window)->connect(app); !connected) logf("page script not installed: %s", connected.error());
  logf("=== Formiqa %s start ===", kVersion);
  (*window)->host().SetHTML(homeHTML);

  (*window)->waitUntilClosed();
  logf("=== Formiqa end: the browser has closed ===");
  // Nothing is saved at close: every job is saved after each row, and the row in hand is started
  // again at the next start. Tasks still running end with the process.
  std::_Exit(0);
}
