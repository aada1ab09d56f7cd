// Messages that pages post through __appPost, and the page report.
#include "app/app.h"
#include "app/files.h"
#include "app/job_support.h"
#include "app/log_file.h"
#include "app/portal_address.h"
#include "common/json_member.h"

namespace formiqa {

using nlohmann::json;

namespace {

// The host's ids are whole numbers; an id beyond 64 bits (or not a number) names no call or step.
int64_t idField(const json& message) {
  auto it = message.find("id");
  if (it == message.end() || !it->is_number()) return 0;
  if (!it->is_number_float()) return it->get<int64_t>();
  double id = it->get<double>();
  if (!(id >= -9223372036854775808.0 && id < 9223372036854775808.0)) return 0;
  return static_cast<int64_t>(id);
}

}  // namespace

// The sender is judged by the origin of the script context that called, never by what it says.
void App::onMessage(const std::string& text, const PageSender& from) {
  bool fromPortal = isPortalURL(from.origin, currentPortalOrigin());
  bool trusted = fromPortal || isHomeOrigin(from.origin);
  if (!trusted && text.size() > kUntrustedMessageLimit) return;
  json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  std::string kind = textMember(message, "t");
  if (!trusted) {
    // Another site may only say that it is there, and only as a page that is not the portal's.
    if (kind == "ready") pageReport(json::object(), false, from.url);
    return;
  }
  if (kind == "call") {
    json args = message.contains("args") ? message["args"] : json::object();
    handleCall(from, idField(message), textMember(message, "name"), std::move(args));
  } else if (kind == "step") {
    StepResult result;
    if (!flagMember(message, "ok")) result = std::unexpected(StepFailure::fromPage(textMember(message, "e"), textMember(message, "code")));
    else if (auto v = message.find("v"); v != message.end()) result = scriptJSON(*v);
    deliverStep(idField(message), std::move(result));
  } else if (kind == "ask") {
    noteOwnQuestion(textMember(message, "msg"));
  } else if (kind == "ready") {
    pageReport(message, fromPortal, from.url);
  } else {
    MessageHandler handler;
    {
      std::lock_guard lock(registryMu_);
      if (auto it = messageHandlers_.find(kind); it != messageHandlers_.end()) handler = it->second;
    }
    if (handler) handler(message);
  }
}

// The loops read only the latest texts; a page that keeps raising alerts cannot grow them without end,
// nor write a line of any length into the log file.
void App::addAlert(const std::string& text) {
  {
    auto state = lockState();
    std::string& alerts = state->lastAlert;
    alerts += " " + text;
    if (alerts.size() > kAlertKept) alerts = lastChars(alerts, kAlertKept);
  }
  logf("portal alert: %s", firstChars(text, kAlertKept));
}

void App::onPageCrashed() {
  failWaitingSteps(*lockState());
  log("error", "The page crashed — loading it again");
}

void App::failWaitingSteps(State& state) {
  for (auto& [id, slot] : state.steps) slot->put(std::unexpected(StepFailure::pageChanged()));
  state.steps.clear();
}

void App::deliverStep(int64_t id, StepResult result) {
  std::shared_ptr<ResultSlot<StepResult>> slot;
  {
    auto state = lockState();
    auto it = state->steps.find(id);
    if (it == state->steps.end()) return;  // answered, timed out or failed by a page change already
    slot = it->second;
    state->steps.erase(it);
  }
  slot->put(std::move(result));
}

// The page's address is the one the host tracked, whatever the report says: remembered form
// addresses are opened again later, so they never come from the page's own word.
void App::pageReport(const json& report, bool fromPortal, const std::string& url) {
  PageInfo info;
  info.URL = url;
  info.Portal = fromPortal;
  if (fromPortal) {
    info.HasForm = flagMember(report, "hasForm");
    info.HasDup = flagMember(report, "hasDup");
    info.IsLogin = flagMember(report, "isLogin");
    info.Session = textMember(report, "session");
    info.Title = textMember(report, "title");
  }
  bool idle;
  {
    auto state = lockState();
    info.Seq = ++state->pageSeq;
    state->page = info;
    state->view = info.Portal ? "portal" : "home";
    idle = state->running.empty();
    if (info.Portal && !info.Session.empty()) state->session = info.Session;
    failWaitingSteps(*state);
    state->pageCh->release();
    state->pageCh = std::make_shared<OneShotSignal>();
  }
  std::vector<PageListener> listeners;
  {
    std::lock_guard lock(registryMu_);
    listeners = pageListeners_;
  }
  for (const PageListener& listener : listeners) listener(info, idle);
  push();
}

}  // namespace formiqa
