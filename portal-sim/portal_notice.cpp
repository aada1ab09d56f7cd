/*
 * Stores the notice text under a lock and inserts it into finished HTML answers.
 */
#include "portal_notice.hpp"

#include <httplib.h>

#include "ut_markup.hpp"

namespace {

// Where the theme's page templates put their notifications: first in the body content.
constexpr const char* contentStart = "id=\"t_Body_content\">\n";

}  // namespace

void PortalNotice::set(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
}

std::string PortalNotice::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void showNotice(const PortalNotice& notice, httplib::Response& response) {
  std::string text = notice.text();
  // Only a 200 HTML answer is touched, so redirects, errors and PDFs keep their bodies.
  if (text.empty() || response.status != 200 ||
      !response.get_header_value("Content-Type").starts_with("text/html"))
    return;
  // The notice goes right after the marker; a body without the marker stays unchanged.
  std::size_t at = response.body.find(contentStart);
  if (at != std::string::npos) response.body.insert(at + std::string(contentStart).size(), utNotice(text));
}
