#pragma once
// The host's way to the window's browser. Every operation returns at once; the operations reach
// the browser in the order they were called, on the browser host's own thread.
#include <functional>
#include <string>

namespace formiqa {

class Bridge {
 public:
  virtual ~Bridge() = default;
  // Runs a script in the current top-level page; its result is not read.
  virtual void Eval(std::string script) = 0;
  // Loads an address in the window.
  virtual void Navigate(std::string url) = 0;
  // Shows an HTML text as the page (the home page).
  virtual void SetHTML(std::string html) = 0;
  // Runs a script only if, at the moment it would run, the top-level document is a portal page;
  // otherwise calls notPortal instead.
  virtual void EvalOnPortal(std::string script, std::function<void()> notPortal) = 0;
  // Runs a script only if, at the moment it would run, the top-level document is the home page
  // or a portal page: answers and state never reach another site that the window shows.
  virtual void EvalOnOwnPage(std::string script) = 0;
  // Takes a PNG picture of what the window shows; `done` receives its bytes, or nothing when the
  // browser could not take one.
  virtual void CaptureScreenshot(std::function<void(std::string png)> done) = 0;
};

}  // namespace formiqa
