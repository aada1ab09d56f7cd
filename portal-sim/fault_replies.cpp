/*
 * Wraps the serving of a request so that an armed fault can delay it, take its place or alter the
 * page it made. The faults are asked twice: before serve, where a request may be slowed, held,
 * failed or dropped, and after it, where a finished HTML page gets extra markup. A page made never
 * to finish loading refers to the held image, whose own request then waits in serveHeldImage.
 */
#include "fault_replies.hpp"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "connection_drop.hpp"
#include "http_replies.hpp"
#include "portal_faults.hpp"

namespace {

// A held request goes at the latest after this, so no server thread is kept for good.
constexpr std::chrono::minutes holdLimit{2};

constexpr const char* defaultAlertText = "Scheduled maintenance: the portal closes at 22:00 tonight.";

constexpr const char* internalErrorPage =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<title>500 Internal Server Error</title>\n</head>\n<body>\n<h1>Internal Server Error</h1>\n"
    "<p>The request could not be processed. Try again later.</p>\n</body>\n</html>\n";

FaultRequest describe(const std::string& target, const httplib::Request& request) {
  FaultRequest described{target, {}};
  for (const auto& [name, value] : request.params) described.params.push_back(name + "=" + value);
  return described;
}

bool isHtmlPage(const httplib::Response& response) {
  return response.status == 200 && response.get_header_value("Content-Type").starts_with("text/html");
}

void insertBeforeBodyEnd(std::string& html, const std::string& markup) {
  // Takes the last match, since a script in the page may hold the same text earlier; a page
  // without one gets the markup at its end.
  std::size_t end = html.rfind("</body>");
  html.insert(end == std::string::npos ? html.size() : end, markup);
}

// A JavaScript string literal that is safe inside a <script> element.
std::string scriptString(const std::string& text) {
  std::string literal = nlohmann::json(text).dump();
  std::string safe;
  for (char c : literal) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return safe;
}

void spoilPage(PortalFaults& faults, const Fault& fault, httplib::Response& response) {
  std::string markup;
  if (fault.kind == FaultKind::Alert) {
    std::string text = fault.message.empty() ? defaultAlertText : fault.message;
    markup = "<script>setTimeout(function () { alert(" + scriptString(text) + "); }, " +
             std::to_string(faults.randomUpTo(fault.ms)) + ");</script>\n";
  } else {
    // The browser's load event waits for this image; the random n varies its address from page to
    // page.
    markup = "<img src=\"" + std::string(heldImageAddress) + "?n=" + std::to_string(faults.randomUpTo(1 << 30)) +
             "\" alt=\"\" width=\"1\" height=\"1\">\n";
  }
  insertBeforeBodyEnd(response.body, markup);
}

}  // namespace

void serveWithFaults(PortalFaults& faults, const std::string& target, const httplib::Request& request,
                     httplib::Response& response, const std::function<void()>& serve) {
  FaultRequest described = describe(target, request);
  if (std::optional<Fault> fault = faults.take(described, false)) {
    switch (fault->kind) {
      case FaultKind::Slow:
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->ms));
        break;
      case FaultKind::Hang:
        faults.hold(holdLimit);
        dropConnection(request);
        // Like Http500 and Drop, leaves without calling serve, so the request's own work is not
        // done.
        return;
      case FaultKind::Http500:
        sendHtml(response, internalErrorPage, 500);
        return;
      case FaultKind::Drop:
        dropConnection(request);
        return;
      case FaultKind::Alert:
      case FaultKind::NeverComplete:
        break;
    }
  }
  serve();
  // Redirects, PDFs and error pages have no place for the markup, so the faults are not asked
  // again for them.
  if (!isHtmlPage(response)) return;
  if (std::optional<Fault> fault = faults.take(described, true)) spoilPage(faults, *fault, response);
}

void serveHeldImage(PortalFaults& faults, const httplib::Request& request) {
  faults.hold(holdLimit);
  dropConnection(request);
}
