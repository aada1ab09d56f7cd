/*
 * Builds the browser's command line and picks which of the browsers found is used. The switches
 * shared by both platforms come first, then the no-throttling and platform ones, then those asked
 * for through environment variables. The choice keeps the order of the list it is given, and its
 * failure carries both a log line and a text for the clerk.
 */
#include "app/browser_launch.h"

#include "app/environment.h"
#include "app/files.h"
#include "app/log_file.h"

#include <sstream>

namespace formiqa {

std::vector<std::string> browserArguments(const std::filesystem::path& profileDir) {
  std::vector<std::string> args = {
      "--remote-debugging-pipe",
      "--user-data-dir=" + pathText(profileDir),
      std::string("--app=") + kAppWindowPage,
      "--window-size=1000,640",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
  };
  // Split at white space because each switch must be an argument of its own; the comma-separated
  // feature list has no space in it and stays whole.
  std::stringstream noThrottling(kNoThrottlingSwitches);
  for (std::string flag; noThrottling >> flag;) args.push_back(flag);
  for (std::string& flag : platformBrowserSwitches()) args.push_back(std::move(flag));
  if (environmentVariable("FORMIQA_HEADLESS") == "1") args.push_back("--headless");
  // The port comes beside the pipe, not in its place.
  if (std::string port = environmentVariable("FORMIQA_DEVTOOLS_PORT"); !port.empty()) {
    args.push_back("--remote-debugging-address=127.0.0.1");
    args.push_back("--remote-debugging-port=" + port);
    logf("DevTools also served on 127.0.0.1:%s (FORMIQA_DEVTOOLS_PORT)", port);
  }
  return args;
}

namespace {

std::string policyBlockMessage(const std::vector<FoundBrowser>& browsers) {
  std::string message = "Your organisation's browser policy blocks Formiqa.\n\n"
                        "Formiqa works in the browser through its DevTools pipe (remote debugging), which "
                        "this policy turns off:\n";
  for (const FoundBrowser& browser : browsers) message += browser.name + ": " + browser.blockingPolicy + "\n";
  return message +
         "\nAsk your administrator to allow remote debugging for Formiqa's browser "
         "(RemoteDebuggingAllowed = 1, and DeveloperToolsAvailability other than 2).";
}

}  // namespace

std::expected<FoundBrowser, NoUsableBrowser> chooseBrowser(const std::vector<FoundBrowser>& browsers) {
  if (browsers.empty()) return std::unexpected(NoUsableBrowser{"Formiqa ends: no browser was found", noBrowserMessage()});
  // Blocked entries are logged as they are passed over: with the first blocked and the second
  // free, one line is logged and the second returned.
  for (const FoundBrowser& browser : browsers) {
    if (browser.blockingPolicy.empty()) return browser;
    logf("%s is not used: the policy %s turns its DevTools pipe off", browser.name, browser.blockingPolicy);
  }
  return std::unexpected(NoUsableBrowser{"Formiqa ends: the organisation's browser policy blocks Formiqa",
                                         policyBlockMessage(browsers)});
}

}  // namespace formiqa
