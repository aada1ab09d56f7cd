#include "app/browser_window.h"

#include "app/embedded_texts.h"
#include "app/fit_window.h"
#include "app/log_file.h"

#include <fstream>

namespace formiqa {

namespace {

// Chromium's own offer to save a typed password stays off (WebView2 has it off by default): the
// portal login is kept by Formiqa, encrypted, and nowhere in the browser profile. A preferences
// file that does not parse is left to Chromium.
void turnOffBrowserPasswordSaving(const std::filesystem::path& profileDir) {
  std::filesystem::path file = profileDir / "Default" / "Preferences";
  std::error_code error;
  nlohmann::json prefs = nlohmann::json::object();
  if (std::filesystem::exists(file, error)) {
    std::ifstream in(file);
    prefs = nlohmann::json::parse(in, nullptr, false);
    if (!prefs.is_object()) return;
  }
  auto off = [](const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && !it->get<bool>();
  };
  nlohmann::json& profile = prefs["profile"];
  if (!profile.is_object()) profile = nlohmann::json::object();
  if (off(prefs, "credentials_enable_service") && off(profile, "password_manager_enabled")) return;
  prefs["credentials_enable_service"] = false;
  profile["password_manager_enabled"] = false;
  std::filesystem::create_directories(file.parent_path(), error);
  std::filesystem::path temporary = file;
  temporary += ".formiqa";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << prefs.dump();
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, error);
      return;
    }
  }
  std::filesystem::rename(temporary, file, error);
}

}  // namespace

std::string withPortalOrigin(std::string script, const std::string& portalOrigin) {
  constexpr std::string_view placeholder = "__PORTAL_ORIGIN__";
  if (size_t at = script.find(placeholder); at != std::string::npos) script.replace(at, placeholder.size(), portalOrigin);
  return script;
}

BrowserWindow::BrowserWindow(BrowserProcess process, std::string portalOrigin)
    : process_(process),
      portalOrigin_(std::move(portalOrigin)),
      pipe_(process.toBrowser, process.fromBrowser),
      cdp_([this](std::string message) { pipe_.write(message); }),
      host_(cdp_, pipe_, portalOrigin_) {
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
                                                           const std::string& portalOrigin) {
  turnOffBrowserPasswordSaving(dataDir / "browser");
  auto process = launchBrowser(program, browserArguments(dataDir / "browser"), dataDir / "browser.log");
  if (!process) return std::unexpected(process.error());
  std::unique_ptr<BrowserWindow> window(new BrowserWindow(*process, portalOrigin));
  if (auto attached = window->host_.attach(); !attached) {
    window->requestClose();
    return std::unexpected(attached.error());
  }
  window->host_.placeWindow(fitWindow(window->host_.screenWorkArea()));
  if (auto allowed = window->host_.allowPortalNotifications(); !allowed)
    logf("notices at the end of a run are off: %s", allowed.error());
  return window;
}

BrowserWindow::~BrowserWindow() {
  if (loop_.joinable()) {
    requestClose();
    waitUntilClosed();
  }
}

Result<void> BrowserWindow::connect(App& app) {
  host_.setMessageHandler([&app](const std::string& text, const PageSender& from) { app.OnMessage(text, from); });
  host_.setCrashHandler([&app] { app.OnPageCrashed(); });
  host_.setDialogHandler([&app](const PortalDialog& dialog) { app.OnDialog(dialog); });
  return host_.installPageScript(withPortalOrigin(pageScript, portalOrigin_),
                                 withPortalOrigin(pageWorldScript, portalOrigin_));
}

void BrowserWindow::waitUntilClosed() {
  if (loop_.joinable()) loop_.join();
  waitForBrowserExit(process_);
}

void BrowserWindow::requestClose() {
  cdp_.send("Browser.close");
  pipe_.quit();
}

}  // namespace formiqa
