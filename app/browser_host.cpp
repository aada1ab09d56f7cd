#include "app/browser_host.h"

#include "app/browser_launch.h"
#include "app/log_file.h"
#include "app/portal_address.h"
#include "common/base64.h"

#include <thread>

namespace formiqa {

using nlohmann::json;

namespace {

// The name of the page script's world in every document, as browser extensions' content scripts
// have one: the page's own scripts see none of its globals and cannot call the host.
constexpr const char* kPageScriptWorld = "formiqa";

Result<void> ok(const CdpResult& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

}  // namespace

BrowserHost::BrowserHost(CdpConnection& cdp, CdpPipe& loop, std::string portalOrigin)
    : cdp_(cdp), loop_(loop), portalOrigin_(std::move(portalOrigin)) {}

std::string appWindowTarget(const json& targetInfos, bool onlyPageWillDo) {
  std::vector<std::string> pages;
  for (const json& target : targetInfos) {
    if (!target.is_object() || target.value("type", "") != "page") continue;
    std::string id = target.value("targetId", "");
    if (target.value("url", "") == kAppWindowPage || target.value("title", "") == "Formiqa") return id;
    pages.push_back(id);
  }
  return onlyPageWillDo && pages.size() == 1 ? pages.front() : "";
}

Result<void> BrowserHost::attach() {
  // The browser opens its window a moment after it starts listening; Edge may open pages of its own
  // beside it (a welcome page, news of an update). The app window's page is the one to drive; only
  // when none shows it after a while, a single page is taken for it.
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries && targetId_.empty(); ++attempt) {
    CdpResult targets = cdp_.call("Target.getTargets");
    if (!targets) return std::unexpected(targets.error());
    targetId_ = appWindowTarget(targets->value("targetInfos", json::array()), attempt == kTries - 1);
    if (targetId_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (targetId_.empty()) return std::unexpected("the browser opened no window of Formiqa's");

  CdpResult attached = cdp_.call("Target.attachToTarget", {{"targetId", targetId_}, {"flatten", true}});
  if (!attached) return std::unexpected(attached.error());
  sessionId_ = attached->value("sessionId", "");
  cdp_.setEventHandler(sessionId_, [this](const std::string& method, const json& params) {
    onPageEvent(method, params);
  });

  for (const char* domain : {"Page.enable", "Runtime.enable", "Inspector.enable"})
    if (auto enabled = ok(cdp_.call(domain, json::object(), sessionId_)); !enabled) return enabled;
  json homePattern = {{"urlPattern", std::string(kHomeURL) + "*"}, {"requestStage", "Request"}};
  if (auto enabled = ok(cdp_.call("Fetch.enable", {{"patterns", json::array({homePattern})}}, sessionId_)); !enabled)
    return enabled;

  CdpResult tree = cdp_.call("Page.getFrameTree", json::object(), sessionId_);
  if (!tree) return std::unexpected(tree.error());
  std::lock_guard lock(m_);
  const json& frame = (*tree)["frameTree"]["frame"];
  mainFrameId_ = frame.value("id", "");
  frameURLs_[mainFrameId_] = frame.value("url", "");
  return {};
}

std::optional<rect> BrowserHost::screenWorkArea() {
  CdpResult answer = cdp_.call(
      "Runtime.evaluate",
      {{"expression", "[screen.availLeft,screen.availTop,screen.availWidth,screen.availHeight]"},
       {"returnByValue", true}},
      sessionId_);
  if (!answer) return std::nullopt;
  const json& value = (*answer)["result"]["value"];
  if (!value.is_array() || value.size() != 4 || !value[0].is_number()) return std::nullopt;
  int32_t left = value[0].get<int32_t>(), top = value[1].get<int32_t>();
  return rect{left, top, left + value[2].get<int32_t>(), top + value[3].get<int32_t>()};
}

void BrowserHost::placeWindow(const WindowPlace& place) {
  CdpResult window = cdp_.call("Browser.getWindowForTarget", {{"targetId", targetId_}});
  if (!window) return;
  cdp_.call("Browser.setWindowBounds",
            {{"windowId", window->value("windowId", 0)},
             {"bounds", {{"left", place.x}, {"top", place.y}, {"width", place.width}, {"height", place.height},
                         {"windowState", "normal"}}}});
}

void BrowserHost::setMessageHandler(MessageHandler handler) {
  loop_.post([this, handler = std::move(handler)] { onMessage_ = handler; });
}

void BrowserHost::setCrashHandler(CrashHandler handler) {
  loop_.post([this, handler = std::move(handler)] { onCrash_ = handler; });
}

void BrowserHost::setDialogHandler(DialogHandler handler) {
  loop_.post([this, handler = std::move(handler)] { onDialog_ = handler; });
}

// The binding exists in the page script's world alone. Without it pages simply cannot reach the
// host; without the page-world helper the steps use the page's elements directly.
Result<void> BrowserHost::installPageScript(const std::string& script, const std::string& pageWorldHelper) {
  cdp_.call("Runtime.addBinding", {{"name", "__appPost"}, {"executionContextName", kPageScriptWorld}}, sessionId_);
  if (auto added = ok(cdp_.call("Page.addScriptToEvaluateOnNewDocument", {{"source", pageWorldHelper}}, sessionId_));
      !added)
    logf("the page-world helper is not installed: %s", added.error());
  return ok(cdp_.call("Page.addScriptToEvaluateOnNewDocument", {{"source", script}, {"worldName", kPageScriptWorld}},
                      sessionId_));
}

// Without an origin the browser would grant every site: a portal address that names no host
// grants nothing.
Result<void> BrowserHost::allowPortalNotifications() {
  if (portalOrigin_.empty()) return std::unexpected("the portal address names no host");
  return ok(cdp_.call("Browser.grantPermissions",
                      {{"permissions", json::array({"notifications"})}, {"origin", portalOrigin_}}));
}

void BrowserHost::eval(std::string script) {
  std::optional<Context> page = mainContext();
  if (page) evalInSender(page->uniqueId, std::move(script));
}

void BrowserHost::navigate(std::string url) {
  loop_.post([this, url = std::move(url)] { cdp_.send("Page.navigate", {{"url", url}}, sessionId_); });
}

void BrowserHost::setHTML(std::string html) {
  loop_.post([this, html = std::move(html)] {
    {
      std::lock_guard lock(m_);
      homeHTML_ = html;
    }
    cdp_.send("Page.navigate", {{"url", std::string(kHomeURL)}}, sessionId_);
  });
}

// The document is chosen when the call is queued, and the browser itself refuses the call once
// that document is gone (uniqueContextId): a page that replaced it in between never gets it.
void BrowserHost::callOnPortal(std::string function, json arguments, std::function<void(NotRun)> notRun) {
  std::optional<Context> page = mainContext();
  if (!page) {
    // Between two documents: a portal address being loaded is a page change, not another site.
    notRun(isPortalURL(mainFrameURL(), portalOrigin_) ? NotRun::pageReplaced : NotRun::notPortal);
    return;
  }
  if (!isPortalOrigin(page->origin)) {
    notRun(NotRun::notPortal);
    return;
  }
  json values = json::array();
  for (json& argument : arguments) values.push_back({{"value", std::move(argument)}});
  json params = {{"functionDeclaration", std::move(function)},
                 {"arguments", std::move(values)},
                 {"uniqueContextId", page->uniqueId}};
  loop_.post([this, params = std::move(params), notRun = std::move(notRun)] {
    cdp_.send("Runtime.callFunctionOn", params, sessionId_, [notRun](const CdpResult& result) {
      if (!result) notRun(NotRun::pageReplaced);
    });
  });
}

void BrowserHost::evalOnOwnPage(std::string script) {
  std::optional<Context> page = mainContext();
  if (!page || !(isHomeOrigin(page->origin) || isPortalOrigin(page->origin))) return;
  evalInSender(page->uniqueId, std::move(script));
}

void BrowserHost::evalInSender(const std::string& context, std::string script) {
  json params = {{"expression", std::move(script)}, {"uniqueContextId", context}};
  loop_.post([this, params = std::move(params)] { cdp_.send("Runtime.evaluate", params, sessionId_); });
}

void BrowserHost::answerDialog(bool accept) {
  loop_.post([this, accept] { cdp_.send("Page.handleJavaScriptDialog", {{"accept", accept}}, sessionId_); });
}

// The browser refuses the call once the sender's document is gone: a page that replaced it never gets it.
void BrowserHost::callInSender(const std::string& context, std::string function, json arguments,
                               std::function<void(NotRun)> notRun) {
  json values = json::array();
  for (json& argument : arguments) values.push_back({{"value", std::move(argument)}});
  json params = {{"functionDeclaration", std::move(function)},
                 {"arguments", std::move(values)},
                 {"uniqueContextId", context}};
  loop_.post([this, params = std::move(params), notRun = std::move(notRun)] {
    cdp_.send("Runtime.callFunctionOn", params, sessionId_, [notRun](const CdpResult& result) {
      if (!result) notRun(NotRun::pageReplaced);
    });
  });
}

void BrowserHost::captureScreenshot(std::function<void(std::string png)> done) {
  loop_.post([this, done = std::move(done)] {
    cdp_.send("Page.captureScreenshot", {{"format", "png"}}, sessionId_, [done](const CdpResult& result) {
      done(result ? fromBase64(result->value("data", "")).value_or("") : "");
    });
  });
}

std::string BrowserHost::mainFrameURL() {
  std::lock_guard lock(m_);
  return frameURLs_[mainFrameId_];
}

std::optional<BrowserHost::Context> BrowserHost::mainContext() {
  std::lock_guard lock(m_);
  for (const auto& [id, context] : contexts_)
    if (context.isPageScriptWorld && context.frameId == mainFrameId_) return context;
  return std::nullopt;
}

bool BrowserHost::isPortalOrigin(const std::string& origin) const { return isPortalURL(origin, portalOrigin_); }

void BrowserHost::onBrowserEvent(const std::string& method, const json& params) {
  if (method == "Target.detachedFromTarget" && params.value("sessionId", "") == sessionId_) {
    logf("the window's page has gone");
    loop_.quit();
  }
}

void BrowserHost::onPageEvent(const std::string& method, const json& params) {
  if (method == "Runtime.bindingCalled") {
    onBindingCalled(params);
  } else if (method == "Runtime.executionContextCreated") {
    const json& context = params["context"];
    const json& aux = context.value("auxData", json::object());
    std::lock_guard lock(m_);
    bool pageScriptWorld = aux.value("type", "") == "isolated" && context.value("name", "") == kPageScriptWorld;
    contexts_[context.value("id", int64_t{0})] = {aux.value("frameId", ""), pageScriptWorld,
                                                  context.value("origin", ""), context.value("uniqueId", "")};
  } else if (method == "Runtime.executionContextDestroyed") {
    std::lock_guard lock(m_);
    contexts_.erase(params.value("executionContextId", int64_t{0}));
  } else if (method == "Runtime.executionContextsCleared") {
    std::lock_guard lock(m_);
    contexts_.clear();
  } else if (method == "Page.frameNavigated") {
    onFrameNavigated(params["frame"]);
  } else if (method == "Page.navigatedWithinDocument") {
    std::lock_guard lock(m_);
    frameURLs_[params.value("frameId", "")] = params.value("url", "");
  } else if (method == "Page.frameDetached") {
    std::lock_guard lock(m_);
    frameURLs_.erase(params.value("frameId", ""));
  } else if (method == "Fetch.requestPaused") {
    onRequestPaused(params);
  } else if (method == "Page.javascriptDialogOpening") {
    onDialogOpening(params);
  } else if (method == "Inspector.targetCrashed") {
    onPageCrashed();
  }
}

// A crashed page answers nothing: until it is loaded again it counts as no page at all, so steps
// fail at once instead of waiting out their limits. The portal page is opened again by its address
// (never re-sending a form), any other page gives way to the home page.
void BrowserHost::onPageCrashed() {
  std::string url;
  {
    std::lock_guard lock(m_);
    url = frameURLs_[mainFrameId_];
    frameURLs_[mainFrameId_].clear();
    contexts_.clear();
  }
  logf("the page crashed; loading it again");
  if (onCrash_) onCrash_();
  std::string again = isPortalURL(url, portalOrigin_) ? url : std::string(kHomeURL);
  cdp_.send("Page.navigate", {{"url", again}}, sessionId_);
}

void BrowserHost::onFrameNavigated(const json& frame) {
  std::lock_guard lock(m_);
  std::string id = frame.value("id", "");
  frameURLs_[id] = frame.value("url", "") + frame.value("urlFragment", "");
  if (!frame.contains("parentId")) mainFrameId_ = id;
}

void BrowserHost::onDialogOpening(const json& params) {
  if (!onDialog_) return;
  PortalDialog dialog{params.value("type", ""), params.value("message", ""),
                      isPortalURL(params.value("url", ""), portalOrigin_)};
  onDialog_(dialog);
}

void BrowserHost::onBindingCalled(const json& params) {
  if (params.value("name", "") != "__appPost") return;
  PageSender from;
  {
    std::lock_guard lock(m_);
    auto context = contexts_.find(params.value("executionContextId", int64_t{0}));
    // Only the page script's world of the main frame may speak to the host; the page's own world,
    // frames and other worlds are dropped unread.
    if (context == contexts_.end() || !context->second.isPageScriptWorld || context->second.frameId != mainFrameId_)
      return;
    from = {context->second.origin, frameURLs_[mainFrameId_], context->second.uniqueId};
  }
  if (onMessage_) onMessage_(params.value("payload", ""), from);
}

void BrowserHost::onRequestPaused(const json& params) {
  std::string requestId = params.value("requestId", "");
  std::string url = params["request"].value("url", "");
  bool isHomePage = url == kHomeURL || url.starts_with(std::string(kHomeURL) + "?") ||
                    url.starts_with(std::string(kHomeURL) + "#");
  std::string body;
  if (isHomePage) {
    std::lock_guard lock(m_);
    body = homeHTML_;
  }
  json headers = json::array({{{"name", "Content-Type"}, {"value", "text/html; charset=utf-8"}},
                              {{"name", "Cache-Control"}, {"value", "no-store"}}});
  cdp_.send("Fetch.fulfillRequest", {{"requestId", requestId},
                                     {"responseCode", isHomePage ? 200 : 404},
                                     {"responseHeaders", headers},
                                     {"body", toBase64(body)}},
            sessionId_);
}

}  // namespace formiqa
