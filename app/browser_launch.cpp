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
  std::stringstream noThrottling(kNoThrottlingSwitches);
  for (std::string flag; noThrottling >> flag;) args.push_back(flag);
  for (std::string& flag : platformBrowserSwitches()) args.push_back(std::move(flag));
  if (environmentVariable("FORMIQA_HEADLESS") == "1") args.push_back("--headless");
  if (std::string port = environmentVariable("FORMIQA_DEVTOOLS_PORT"); !port.empty()) {
    args.push_back("--remote-debugging-address=127.0.0.1");
    args.push_back("--remote-debugging-port=" + port);
    logf("DevTools also served on 127.0.0.1:%s (FORMIQA_DEVTOOLS_PORT)", port);
  }
  return args;
}

}  // namespace formiqa
