#pragma once
// The window's browser: one page target of Chromium, driven over the DevTools pipe. It implements
// Bridge, serves the home page at its own address, tracks the main frame and the execution
// contexts in stream order, and hands every __appPost call of the page script's world of the main
// frame to the application. The page script runs in that world of its own (kPageScriptWorld), out
// of reach of the page's scripts; everything the host runs in a page runs there too.
#include "common/result.h"
#include "app/bridge.h"
#include "app/cdp_connection.h"
#include "app/cdp_pipe.h"
#include "app/fit_window.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace formiqa {

// Of Target.getTargets' targetInfos, the page showing the app window's first page; else, when
// `onlyPageWillDo`, the one page there is. Empty when neither.
std::string appWindowTarget(const nlohmann::json& targetInfos, bool onlyPageWillDo);

class BrowserHost : public Bridge {
 public:
  using MessageHandler = std::function<void(const std::string& text, const PageSender& from)>;
  using CrashHandler = std::function<void()>;
  using DialogHandler = std::function<void(const PortalDialog& dialog)>;

  BrowserHost(CdpConnection& cdp, CdpPipe& loop, std::string portalOrigin);

  // Start-up, in this order, from the main thread while the loop runs.
  Result<void> attach();
  std::optional<rect> screenWorkArea();
  void placeWindow(const WindowPlace& place);
  void setMessageHandler(MessageHandler handler);
  // Called on the loop thread when the page's renderer has crashed, before the page is loaded again.
  void setCrashHandler(CrashHandler handler);
  // Called on the loop thread for every box the main frame's page opens.
  void setDialogHandler(DialogHandler handler);
  // The page script, in its own world of every document, and its helper in the page's own world.
  Result<void> installPageScript(const std::string& script, const std::string& pageWorldHelper);
  // Lets the portal's origin, and no other, show desktop notifications without asking the clerk.
  Result<void> allowPortalNotifications();

  // Every event of the browser (browser-level session), on the loop thread.
  void onBrowserEvent(const std::string& method, const nlohmann::json& params);

  void eval(std::string script) override;
  void navigate(std::string url) override;
  void setHTML(std::string html) override;
  void callOnPortal(std::string function, nlohmann::json arguments, std::function<void(NotRun)> notRun) override;
  void evalOnOwnPage(std::string script) override;
  void evalInSender(const std::string& context, std::string script) override;
  void answerDialog(bool accept) override;
  void callInSender(const std::string& context, std::string function, nlohmann::json arguments,
                    std::function<void(NotRun)> notRun) override;
  void captureScreenshot(std::function<void(std::string png)> done) override;

  // The page target's session, set by attach().
  const std::string& sessionId() const { return sessionId_; }

 private:
  struct Context {
    std::string frameId;
    bool isPageScriptWorld = false;
    std::string origin;
    std::string uniqueId;  // the browser's name for this context alone, never reused
  };

  void onPageEvent(const std::string& method, const nlohmann::json& params);
  void onFrameNavigated(const nlohmann::json& frame);
  void onBindingCalled(const nlohmann::json& params);
  void onPageCrashed();
  void onDialogOpening(const nlohmann::json& params);
  void onRequestPaused(const nlohmann::json& params);
  // The page script's context in the main frame as known now: the document a queued script is bound to.
  std::optional<Context> mainContext();
  std::string mainFrameURL();
  bool isPortalOrigin(const std::string& origin) const;

  CdpConnection& cdp_;
  CdpPipe& loop_;
  const std::string portalOrigin_;
  std::string targetId_;
  std::string sessionId_;
  MessageHandler onMessage_;
  CrashHandler onCrash_;
  DialogHandler onDialog_;

  // Tracked on the loop thread; the lock covers the start-up writes from the main thread.
  std::mutex m_;
  std::string mainFrameId_;
  std::map<std::string, std::string> frameURLs_;
  std::map<int64_t, Context> contexts_;
  std::string homeHTML_;
};

}  // namespace formiqa
