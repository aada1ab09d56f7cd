#pragma once
// The host's way to the window's browser. Every operation returns at once; the operations reach
// the browser in the order they were called, on the browser host's own thread.
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace formiqa {

// Who posted a message through __appPost: the origin of the script context that made the call
// (what the sender is), the main frame's address as the host tracked it, and the context's
// unique id (where an answer goes back to).
struct PageSender {
  std::string origin;
  std::string url;
  std::string context;
};

// An alert, confirm, prompt or leave-page box a page opened: its kind ("alert", "confirm", "prompt",
// "beforeunload"), its text, and whether the page is the portal's.
struct PortalDialog {
  std::string type;
  std::string message;
  bool fromPortal = false;
};

class Bridge {
 public:
  // Why a call meant for the portal page did not run.
  enum class NotRun { notPortal, pageReplaced };

  virtual ~Bridge() = default;
  // Runs a script in the page script's world of the current top-level page; its result is not read.
  virtual void eval(std::string script) = 0;
  // Loads an address in the window.
  virtual void navigate(std::string url) = 0;
  // Shows an HTML text as the page (the home page).
  virtual void setHTML(std::string html) = 0;
  // Calls `function` (a function expression's text) in the portal page shown now, with the JSON
  // array `arguments` passed as values: none of them ever becomes script text. The call is bound
  // to that page's document; `notRun` hears when no portal page is shown, or when another
  // document has replaced it by the time the call reaches the browser.
  virtual void callOnPortal(std::string function, nlohmann::json arguments,
                            std::function<void(NotRun)> notRun) = 0;
  // Runs a script in the home page or portal page shown now, bound to that document: answers and
  // state never reach another site, nor a page that has replaced it meanwhile.
  virtual void evalOnOwnPage(std::string script) = 0;
  // Runs a script in the document that posted a message (PageSender::context), if it is still there.
  virtual void evalInSender(const std::string& context, std::string script) = 0;
  // Closes the box the page shows now (PortalDialog), with OK when `accept`.
  virtual void answerDialog(bool accept) = 0;
  // Calls `function` as callOnPortal does, but in the document that posted a message and no
  // other; `notRun` hears (pageReplaced) when that document is gone.
  virtual void callInSender(const std::string& context, std::string function, nlohmann::json arguments,
                            std::function<void(NotRun)> notRun) = 0;
  // Takes a PNG picture of what the window shows; `done` receives its bytes, or nothing when the
  // browser could not take one.
  virtual void captureScreenshot(std::function<void(std::string png)> done) = 0;
};

}  // namespace formiqa
