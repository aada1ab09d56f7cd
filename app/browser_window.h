#pragma once
// The window's browser as one piece: the started Chromium, its pipe and protocol connection, the
// browser host and the thread that runs the host's loop. Used by the program, its tests and benchmarks.
#include "app/app.h"
#include "app/browser_host.h"
#include "app/browser_launch.h"
#include "app/cdp_connection.h"
#include "app/cdp_pipe.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace formiqa {

class BrowserWindow {
 public:
  // Starts the browser with its profile in the data folder and attaches to its window; starts it
  // once more when it ends or stays silent before its first answer.
  static Result<std::unique_ptr<BrowserWindow>> open(const FoundBrowser& browser,
                                                     const std::filesystem::path& dataDir,
                                                     const std::string& portalOrigin);
  ~BrowserWindow();

  // Hands the pages' messages to `app` and installs the page script for the portal origin.
  Result<void> connect(App& app);

  // Returns once the window has closed and the browser has ended.
  void waitUntilClosed();

  // Asks the browser to close; any thread.
  void requestClose();

  BrowserHost& host() { return host_; }
  CdpConnection& cdp() { return cdp_; }

 private:
  BrowserWindow(BrowserProcess process, std::string portalOrigin);
  enum class FirstAnswer { answered, closed, silent };
  FirstAnswer firstAnswer(std::chrono::seconds wait);
  Result<void> showApp();

  BrowserProcess process_;
  std::string portalOrigin_;
  CdpPipe pipe_;
  CdpConnection cdp_;
  BrowserHost host_;
  std::thread loop_;
};

// A script of web/page with the portal origin in place of its placeholder.
std::string withPortalOrigin(std::string script, const std::string& portalOrigin);

}  // namespace formiqa
