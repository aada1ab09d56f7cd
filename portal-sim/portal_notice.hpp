// An information notice the portal shows on every page, as real portals announce maintenance
// ("EXP Online will be unavailable on Friday…"): an APEX alert box at the top of the page's
// content, there before any press and again on the page that answers it.
#pragma once

#include <mutex>
#include <string>

namespace httplib {
struct Response;
}  // namespace httplib

class PortalNotice {
 public:
  explicit PortalNotice(std::string text) : text_(std::move(text)) {}
  // An empty text shows no notice.
  void set(std::string text);
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Puts the notice into an APEX page answered in `response` (a signed-in page or the login page);
// other answers stay as they are.
void showNotice(const PortalNotice& notice, httplib::Response& response);
