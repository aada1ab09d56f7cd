#include "app/browser_window.h"

#include "app/embedded_texts.h"
#include "app/fit_window.h"
#include "app/log_file.h"
#include "common/file_writes.h"

namespace formiqa {

namespace {

constexpr const char* kBrowserClosed = "the browser has closed";

// Chromium's own offer to save a typed password stays off (WebView2 has it off by default): the
// portal login is kept by Formiqa, encrypted, and nowhere in the browser profile. A preferences
// file that does not parse is left to Chromium.
void turnOffBrowserPasswordSaving(const std::filesystem::path& profileDir) {
  std::filesystem::path file = profileDir / "Default" / "Preferences";
  auto text = readWholeFile(file);
  if (!text) return;
  nlohmann::json prefs = *text ? nlohmann::json::parse(**text, nullptr, false) : nlohmann::json::object();
  if (!prefs.is_object()) return;
  auto off = [](const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && !it->get<bool>();
  };
  nlohmann::json& profile = prefs["profile"];
  if (!profile.is_object()) profile = nlohmann::json::object();
  if (off(prefs, "credentials_enable_service") && off(profile, "password_manager_enabled")) return;
  prefs["credentials_enable_service"] = false;
  profile["password_manager_enabled"] = false;
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  if (auto written = writeFileAtomically(file, prefs.dump(), 0600); !written)
    logf("the browser's offer to save passwords could not be turned off: %s", written.error().reason);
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
    cdp_.close(kBrowserClosed);
  });
}

// How long a browser just started may take to answer its first command, the first time and once
// more: a cold start of Edge on a slow PC answers well within the first, the second start is warm,
// and a browser that never answers is given up within half a minute.
constexpr std::chrono::seconds kFirstAnswerWaits[] = {std::chrono::seconds(10), std::chrono::seconds(12)};

Result<std::unique_ptr<BrowserWindow>> BrowserWindow::open(const FoundBrowser& browser,
                                                           const std::filesystem::path& dataDir,
                                                           const std::string& portalOrigin) {
  turnOffBrowserPasswordSaving(dataDir / "browser");
  FirstAnswer answer = FirstAnswer::answered;
  for (std::chrono::seconds wait : kFirstAnswerWaits) {
    if (answer == FirstAnswer::closed) logf("the browser closed before it answered; starting it once more");
    if (answer == FirstAnswer::silent) logf("the browser did not answer in time; starting it once more");
    auto process = launchBrowser(browser.program, browserArguments(dataDir / "browser"), dataDir / "browser.log");
    if (!process) return std::unexpected(process.error());
    std::unique_ptr<BrowserWindow> window(new BrowserWindow(*process, portalOrigin));
    answer = window->firstAnswer(wait);
    if (answer == FirstAnswer::answered) {
      if (auto shown = window->showApp(); !shown) return std::unexpected(shown.error());
      return window;
    }
    endBrowserNow(*process);
  }
  if (answer == FirstAnswer::closed)
    return std::unexpected(browser.name + " closed before it answered Formiqa, twice. A pending update of the "
                           "browser may be the cause: start " + browser.name + " once by itself, close it, "
                           "then start Formiqa again.");
  return std::unexpected(browser.name + " did not answer Formiqa within " +
                         std::to_string(kFirstAnswerWaits[1].count()) + " seconds. If your organisation manages " +
                         browser.name + ", its administrator must allow remote debugging for it (the policy "
                         "RemoteDebuggingAllowed).");
}

// The browser's first answer, which only comes over the pipe Formiqa handed it: a copy it started
// of itself, or a browser whose policy turns the pipe off, never answers.
BrowserWindow::FirstAnswer BrowserWindow::firstAnswer(std::chrono::seconds wait) {
  CdpResult version = cdp_.call("Browser.getVersion", nlohmann::json::object(), "", wait);
  if (version) {
    logf("browser: %s", version->value("product", "?"));
    return FirstAnswer::answered;
  }
  return version.error() == kBrowserClosed ? FirstAnswer::closed : FirstAnswer::silent;
}

Result<void> BrowserWindow::showApp() {
  if (auto attached = host_.attach(); !attached) {
    requestClose();
    return attached;
  }
  host_.placeWindow(fitWindow(host_.screenWorkArea()));
  if (auto allowed = host_.allowPortalNotifications(); !allowed)
    logf("notices at the end of a run are off: %s", allowed.error());
  return {};
}

BrowserWindow::~BrowserWindow() {
  if (loop_.joinable()) {
    requestClose();
    waitUntilClosed();
  }
}

Result<void> BrowserWindow::connect(App& app) {
  host_.setMessageHandler([&app](const std::string& text, const PageSender& from) { app.onMessage(text, from); });
  host_.setCrashHandler([&app] { app.onPageCrashed(); });
  host_.setDialogHandler([&app](const PortalDialog& dialog) { app.onDialog(dialog); });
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
