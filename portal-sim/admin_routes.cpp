/*
 * Registers the HTTP routes through which a caller steers the simulated portal and looks into its
 * state. A typical handler reads query parameters, checks them, changes one part of the shared
 * Portal and answers in JSON. Checks come before changes, so a request refused with 400 leaves the
 * Portal as it was. Longer handlers are functions of their own, called from short lambdas in
 * addAdminRoutes().
 */
#include <httplib.h>

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "duplicate_items.hpp"
#include "fault_replies.hpp"
#include "portal.hpp"
#include "routes.hpp"

namespace {

void sendJson(httplib::Response& response, const nlohmann::json& body, int status = 200) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

nlohmann::json sessionsJson(const SessionStore& sessions) {
  // array() makes an empty list come out as []; a default json value would come out as null.
  nlohmann::json list = nlohmann::json::array();
  for (const PortalSession& session : sessions.list()) {
    // Milliseconds since the epoch of the clock that session.started uses, with any fraction cut
    // off.
    auto started = std::chrono::duration_cast<std::chrono::milliseconds>(session.started.time_since_epoch());
    list.push_back({{"session", session.id}, {"user", session.user}, {"startedMs", started.count()}});
  }
  // nlohmann::json reads a braced list of pairs that begin with a string as an object, so this is
  // {"sessions": [...]}.
  return {{"sessions", list}};
}

// A whole decimal number in [lowest, highest], or nothing.
std::optional<long> numberParam(const httplib::Request& request, const char* name, long lowest, long highest) {
  // A missing parameter reads as an empty string, so it is refused like a bad one. Callers with a
  // default ask has_param() first.
  std::string text = request.get_param_value(name);
  long value = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so for "12a" end points at the "a"
  // and the number is refused. It skips no leading space and takes no "+". A value too large for
  // long comes back as a problem. Leading zeros pass: "007" is 7.
  if (text.empty() || problem != std::errc{} || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return value;
}

// "P3_CMT_CUSTOMS,P3_SHIP_DATE": page 3 items, each one of the reported items; nothing when one is not.
std::optional<std::vector<std::string>> disabledParam(const httplib::Request& request) {
  // An empty or missing parameter gives an empty list, which is a valid answer; nullopt stands for
  // a refused name.
  std::vector<std::string> ids;
  std::string text = request.get_param_value("disabled");
  for (std::size_t start = 0; start < text.size();) {
    std::size_t comma = text.find(',', start);
    std::string id = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!isDuplicateItem(id)) return std::nullopt;
    ids.push_back(id);
    // For "P3_A,P3_B" the comma is at 4, so the next name starts at 5; with no further comma,
    // start becomes the size and the loop ends. A comma at the very end also ends it, without an
    // empty name.
    start = comma == std::string::npos ? text.size() : comma + 1;
  }
  return ids;
}

void seedExp(Portal& portal, const httplib::Request& request, httplib::Response& response) {
  std::optional<long> ad = numberParam(request, "ad", 1, 99999999);
  std::optional<long> serial = numberParam(request, "serial", 1, 999999);
  std::optional<long> year = numberParam(request, "year", 2000, 2099);
  // Zero is below the lowest ad and serial, so an empty optional is the one sign of a bad value.
  if (!ad || !serial || !year) {
    sendJson(response, {{"error", "give ad (1-8 digits), serial (1-6 digits) and year (20YY)"}}, 400);
    return;
  }
  std::optional<std::vector<std::string>> disabled = disabledParam(request);
  if (!disabled) {
    sendJson(response, {{"error", "disabled lists page 3 items, such as P3_CMT_CUSTOMS,P3_SHIP_DATE"}}, 400);
    return;
  }
  // The account's user stands in only when the parameter is missing; "user=" with nothing after it
  // passes an empty name.
  std::string user = request.has_param("user") ? request.get_param_value("user") : portal.accountUser;
  // The range check has already limited year to 2000-2099, so the cast to int loses nothing. A
  // missing invoice is passed as an empty string.
  IssuedExp exp = portal.exps.seed({*ad, *serial, static_cast<int>(*year)}, user, request.get_param_value("invoice"),
                                   *disabled);
  sendJson(response, {{"exp", exp.number.display()}, {"exp18", exp.number.digits18()}, {"user", exp.user}});
}

void armFault(Portal& portal, const httplib::Request& request, httplib::Response& response) {
  std::optional<FaultKind> kind = faultKindNamed(request.get_param_value("kind"));
  std::string target = request.get_param_value("target");
  if (!kind || !isFaultTarget(target)) {
    sendJson(response,
             {{"error", "give kind (slow, hang, http500, drop, alert, never-complete) and target (load:N, submit:N, process:NAME, pdf)"}},
             400);
    return;
  }
  // A missing count becomes 1, so an empty optional here means that a count was given and refused.
  // The same holds for ms below.
  std::optional<long> count = request.has_param("count") ? numberParam(request, "count", 1, 100) : 1;
  // Used only when ms is missing: 3000 for Slow, 1000 for the other kinds. An ms=0 in the request
  // is kept as 0.
  long usualMs = *kind == FaultKind::Slow ? 3000 : 1000;
  std::optional<long> ms = request.has_param("ms") ? numberParam(request, "ms", 0, 60000) : usualMs;
  if (!count || !ms) {
    sendJson(response, {{"error", "count is 1-100, ms 0-60000"}}, 400);
    return;
  }
  Fault fault{*kind, target, {}, static_cast<int>(*count), static_cast<int>(*ms), request.get_param_value("message")};
  // match may be repeated and the index picks the values in order, so match=A&match=B gives two
  // texts. Without one, the loop does not run.
  for (std::size_t i = 0; i < request.get_param_value_count("match"); ++i) {
    fault.matches.push_back(request.get_param_value("match", i));
  }
  portal.faults.arm(std::move(fault));
  // The snapshot is taken after arming, because the fault has been moved away and can no longer be
  // read here.
  sendJson(response, {{"faults", portal.faults.snapshot()}});
}

}  // namespace

// The handlers hold portal by reference and run for as long as the server takes requests, so it
// must outlive the server.
void addAdminRoutes(httplib::Server& server, Portal& portal) {
  // ?session=S ends one session, ?all=1 ends every session.
  server.Post("/admin/expire", [&portal](const httplib::Request& request, httplib::Response& response) {
    // all=1 wins when both parameters are given. Any other value of all counts as absent, and
    // session decides.
    if (request.get_param_value("all") == "1") {
      sendJson(response, {{"ended", portal.sessions.endAll()}});
    } else if (request.has_param("session")) {
      // When end() reports false, the answer is still status 200, with ended 0.
      bool ended = portal.sessions.end(request.get_param_value("session"));
      sendJson(response, {{"ended", ended ? 1 : 0}});
    } else {
      sendJson(response, {{"error", "give session=S or all=1"}}, 400);
    }
  });

  // Unlocks the account, ends every session and puts the switches back; EXPs and the ledger stay.
  server.Post("/admin/reset", [&portal](const httplib::Request&, httplib::Response& response) {
    // Armed faults are cleared as well. No call here touches portal.notice, which has its own
    // route.
    portal.logins.unlock();
    portal.sessions.endAll();
    portal.switches.reset();
    portal.faults.clear();
    sendJson(response, {{"ok", true}});
  });

  // ?mode=direct|iframe|refresh: how page 482 answers.
  server.Post("/admin/pdf-mode", [&portal](const httplib::Request& request, httplib::Response& response) {
    // The name is turned into a mode before the switch is set, so an unknown or missing one leaves
    // the current mode in place.
    std::optional<PdfMode> mode = pdfModeNamed(request.get_param_value("mode"));
    if (!mode) {
      sendJson(response, {{"error", "mode is direct, iframe or refresh"}}, 400);
      return;
    }
    portal.switches.setPdfMode(*mode);
    sendJson(response, {{"mode", pdfModeName(*mode)}});
  });

  // ?message=TEXT[&alert=1]: the next Create shows TEXT in the error box (or as an alert only).
  server.Post("/admin/fail-next-create", [&portal](const httplib::Request& request, httplib::Response& response) {
    std::string message = request.get_param_value("message");
    // A missing message and an empty one look the same here, and both are refused.
    if (message.empty()) {
      sendJson(response, {{"error", "give message=TEXT"}}, 400);
      return;
    }
    // Only alert=1 asks for the alert; a value such as "true" counts as not given.
    portal.switches.failNextCreate({message, request.get_param_value("alert") == "1"});
    sendJson(response, {{"ok", true}});
  });

  // ?ad=&serial=&year=[&invoice=][&user=][&disabled=P3_A,P3_B]: an EXP that page 482 prints and page 3
  // finds (user: the account's by default); page 3 shows the items of `disabled` disabled.
  server.Post("/admin/seed-exp", [&portal](const httplib::Request& request, httplib::Response& response) {
    seedExp(portal, request, response);
  });

  // ?mode=success|processed|error-in-place|alert[&message=TEXT]: how page 3 answers Apply Changes,
  // until changed or reset. TEXT replaces the error or alert text of the last two.
  server.Post("/admin/dup-mode", [&portal](const httplib::Request& request, httplib::Response& response) {
    std::optional<DupMode> mode = dupModeNamed(request.get_param_value("mode"));
    if (!mode) {
      sendJson(response, {{"error", "mode is success, processed, error-in-place or alert"}}, 400);
      return;
    }
    // The message is optional; when missing, it is passed on as an empty string.
    portal.switches.setDupAnswer(*mode, request.get_param_value("message"));
    // Read back from the switches, so the reply shows what they now hold rather than what was
    // sent.
    DupAnswer answer = portal.switches.dupAnswer();
    sendJson(response, {{"mode", dupModeName(answer.mode)}, {"message", answer.message}});
  });

  // ?text=TEXT: the notice every page shows from now on; without a text, none.
  server.Post("/admin/notice", [&portal](const httplib::Request& request, httplib::Response& response) {
    // A missing text reads as empty, which is how the notice is taken away.
    portal.notice.set(request.get_param_value("text"));
    sendJson(response, {{"notice", portal.notice.text()}});
  });

  // ?kind=K&target=T[&match=TEXT]...[&count=N][&ms=N][&message=TEXT]: the next N requests (1 by
  // default) for T whose parameters hold every TEXT are spoiled as K says (portal_faults.hpp).
  server.Post("/admin/fault", [&portal](const httplib::Request& request, httplib::Response& response) {
    armFault(portal, request, response);
  });

  // Ends every fault; held requests end without an answer.
  server.Post("/admin/faults-clear", [&portal](const httplib::Request&, httplib::Response& response) {
    portal.faults.clear();
    sendJson(response, {{"ok", true}});
  });

  // serveHeldImage() gets the faults and the request but not the response, so this handler sets
  // neither status nor body.
  server.Get(heldImageAddress, [&portal](const httplib::Request& request, httplib::Response&) {
    serveHeldImage(portal.faults, request);
  });

  server.Get("/admin/sessions", [&portal](const httplib::Request&, httplib::Response& response) {
    sendJson(response, sessionsJson(portal.sessions));
  });

  server.Get("/admin/state", [&portal](const httplib::Request&, httplib::Response& response) {
    nlohmann::json state = portal.exps.snapshot();
    // update() copies the ledger's keys to the top level next to those of the EXPs. Where both use
    // the same name, the ledger's value stays, so key names must differ. The same goes for the
    // four keys set below.
    state.update(portal.ledger.snapshot());
    state["pdfMode"] = pdfModeName(portal.switches.pdfMode());
    state["dupMode"] = dupModeName(portal.switches.dupAnswer().mode);
    state["faults"] = portal.faults.snapshot();
    state["notice"] = portal.notice.text();
    sendJson(response, state);
  });
}
