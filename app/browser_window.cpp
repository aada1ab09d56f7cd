#include "app/browser_window.h"

#include "app/embedded_texts.h"
#include "app/fit_window.h"

namespace formiqa {

std::string pageScriptFor(const std::string& portalHost) {
  std::string script = pageScript;
  constexpr std::string_view placeholder = "__PORTAL_HOST__";
  if (size_t at = script.find(placeholder); at != std::string::npos) script.replace(at, placeholder.size(), portalHost);
  return script;
}

BrowserWindow::BrowserWindow(BrowserProcess process, std::string portalHost)
    : process_(process),
      portalHost_(std::move(portalHost)),
      pipe_(process.writeFd, process.readFd),
      cdp_([this](std::string message) { pipe_.write(message); }),
      host_(cdp_, pipe_, portalHost_) {
  cdp_.setEventHandler("", [this](const std::string& method, const nlohmann::json& params) {
    host_.onBrowserEvent(method, params);
  });
  loop_ = std::thread([this] {
    pipe_.run([this](std::string_view message) { cdp_.receive(message); });
    cdp_.close("the browser has closed");
  });
}

Result<std::unique_ptr<BrowserWindow>> BrowserWindow::open(const std::string& program,
                                                           const std::filesystem::path& dataDir,
                                                           const std::string& portalHost) {
  auto process = launchBrowser(program, browserArguments(dataDir / "browser"), dataDir / "browser.log");
  if (!process) return std::unexpected(process.error());
  std::unique_ptr<BrowserWindow> window(new BrowserWindow(*process, portalHost));
  if (auto attached = window->host_.attach(); !attached) {
    window->requestClose();
    return std::unexpected(attached.error());
  }
  window->host_.placeWindow(fitWindow(window->host_.screenWorkArea()));
  return window;
}

BrowserWindow::~BrowserWindow() {
  if (loop_.joinable()) {
    requestClose();
    waitUntilClosed();
  }
}

Result<void> BrowserWindow::connect(App& app) {
  host_.setMessageHandler([&app](const std::string& text, const std::string& source) { app.OnMessage(text, source); });
  return host_.installPageScript(pageScriptFor(portalHost_));
}

void BrowserWindow::waitUntilClosed() {
  if (loop_.joinable()) loop_.join();
  waitForBrowserExit(process_.pid);
}

void BrowserWindow::requestClose() {
  cdp_.send("Browser.close");
  pipe_.quit();
}

}  // namespace formiqa
