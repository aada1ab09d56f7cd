#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "portal.hpp"
#include "routes.hpp"

namespace {

void sendJson(httplib::Response& response, const nlohmann::json& body, int status = 200) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

nlohmann::json sessionsJson(const SessionStore& sessions) {
  nlohmann::json list = nlohmann::json::array();
  for (const PortalSession& session : sessions.list()) {
    auto started = std::chrono::duration_cast<std::chrono::milliseconds>(session.started.time_since_epoch());
    list.push_back({{"session", session.id}, {"user", session.user}, {"startedMs", started.count()}});
  }
  return {{"sessions", list}};
}

}  // namespace

void addAdminRoutes(httplib::Server& server, Portal& portal) {
  // ?session=S ends one session, ?all=1 ends every session.
  server.Post("/admin/expire", [&portal](const httplib::Request& request, httplib::Response& response) {
    if (request.get_param_value("all") == "1") {
      sendJson(response, {{"ended", portal.sessions.endAll()}});
    } else if (request.has_param("session")) {
      bool ended = portal.sessions.end(request.get_param_value("session"));
      sendJson(response, {{"ended", ended ? 1 : 0}});
    } else {
      sendJson(response, {{"error", "give session=S or all=1"}}, 400);
    }
  });

  server.Post("/admin/reset", [&portal](const httplib::Request&, httplib::Response& response) {
    portal.logins.unlock();
    portal.sessions.endAll();
    sendJson(response, {{"ok", true}});
  });

  server.Get("/admin/sessions", [&portal](const httplib::Request&, httplib::Response& response) {
    sendJson(response, sessionsJson(portal.sessions));
  });

  server.Get("/admin/state", [&portal](const httplib::Request&, httplib::Response& response) {
    sendJson(response, portal.ledger.snapshot());
  });
}
