// Requests answered through the armed faults (portal_faults): late, held, failed or dropped
// answers, and pages that raise an alert or never finish loading.
#pragma once

#include <functional>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib
class PortalFaults;

// Answers the request with `serve`, unless a fault armed for `target` ("load:419", "submit:3",
// "pdf") spoils it.
void serveWithFaults(PortalFaults& faults, const std::string& target, const httplib::Request& request,
                     httplib::Response& response, const std::function<void()>& serve);

// The image a never-complete page waits for: the request is held, then dropped.
inline constexpr const char* heldImageAddress = "/ords/held-image";
void serveHeldImage(PortalFaults& faults, const httplib::Request& request);
