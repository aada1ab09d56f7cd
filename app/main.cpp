// Formiqa's entry: starts the browser, builds the application, shows the home page and runs
// until the browser's window is closed.
#include "app/app.h"
#include "app/browser_host.h"
#include "app/browser_launch.h"
#include "app/cdp_connection.h"
#include "app/cdp_pipe.h"
#include "app/embedded_texts.h"
#include "app/files.h"
#include "app/fit_window.h"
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

std::string withPortalHost(std::string script, const std::string& host) {
  if (size_t at = script.find("__PORTAL_HOST__"); at != std::string::npos)
    script.replace(at, std::string_view("__PORTAL_HOST__").size(), host);
  return script;
}

[[noreturn]] void failStart(const std::string& why, pid_t browser) {
  msgBox("Chromium could not be started: " + why + "\n\nIts own messages are in " +
         (dataDir() / "browser.log").string());
  if (browser > 0) waitForBrowserExit(browser);
  std::_Exit(1);
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  if (sodium_init() < 0) {
    msgBox("The encryption library could not be started.");
    return 1;
  }
  ::setenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
           "--disable-background-timer-throttling --disable-renderer-backgrounding "
           "--disable-backgrounding-occluded-windows "
           "--disable-features=CalculateNativeWinOcclusion,IntensiveWakeUpThrottling",
           1);
  std::filesystem::path data = dataDir();

  std::optional<std::string> program = findBrowser();
  if (!program) {
    msgBox(kNoBrowser);
    return 1;
  }
  auto browser = launchBrowser(*program, browserArguments(data / "browser"), data / "browser.log");
  if (!browser) failStart(browser.error(), -1);

  CdpPipe pipe(browser->writeFd, browser->readFd);
  CdpConnection cdp([&pipe](std::string message) { pipe.write(message); });
  std::string portalHost = currentPortalHost();
  BrowserHost host(cdp, pipe, portalHost);
  cdp.setEventHandler("", [&host](const std::string& method, const nlohmann::json& params) {
    host.onBrowserEvent(method, params);
  });
  std::thread loop([&] {
    pipe.run([&cdp](std::string_view message) { cdp.receive(message); });
    cdp.close("the browser has closed");
  });

  if (auto attached = host.attach(); !attached) {
    pipe.quit();
    loop.join();
    failStart(attached.error(), browser->pid);
  }
  host.placeWindow(fitWindow(host.screenWorkArea()));

  App app(host, homeHTML);
  host.setMessageHandler([&app](const std::string& text, const std::string& source) { app.OnMessage(text, source); });
  if (auto installed = host.installPageScript(withPortalHost(pageScript, portalHost)); !installed)
    logf("page script not installed: %s", installed.error());
  logf("=== Formiqa %s start ===", kVersion);
  host.SetHTML(homeHTML);

  loop.join();
  waitForBrowserExit(browser->pid);
  // Nothing is saved at close; running tasks end with the process.
  std::_Exit(0);
}
