#include "app/commands.h"

#include "app/files.h"
#include "app/log_file.h"
#include "app/portal_address.h"

#include <cctype>
#include <cstdlib>

namespace formiqa {

using nlohmann::json;

std::string str(const Args& args, const std::string& key) {
  if (!args.is_object()) return "";
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : "";
}

bool isTrue(const Args& args, const std::string& key) {
  if (!args.is_object()) return false;
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

namespace {

// Length of the decimal or exponent-notation number at the start of `text`, 0 when there is none.
size_t numberPrefix(const std::string& text, size_t from) {
  auto digitsAt = [&](size_t i) {
    size_t n = 0;
    while (i + n < text.size() && std::isdigit(static_cast<unsigned char>(text[i + n]))) ++n;
    return n;
  };
  size_t i = from;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t whole = digitsAt(i);
  i += whole;
  size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    fraction = digitsAt(i + 1);
    if (whole + fraction > 0) i += 1 + fraction;
  }
  if (whole + fraction == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (size_t exponent = digitsAt(j)) i = j + exponent;
  }
  return i - from;
}

}  // namespace

double num(const Args& args, const std::string& key) {
  if (!args.is_object()) return 0;
  auto it = args.find(key);
  if (it == args.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return 0;
  const std::string& text = it->get_ref<const std::string&>();
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  size_t length = numberPrefix(text, start);
  return length ? std::strtod(text.substr(start, length).c_str(), nullptr) : 0;
}

namespace {

// The snapshot as a value, for callers in the program; pages get its text (App::handleCall).
Result<json> snapshot(App& app, const Args&) { return json::parse(app.snapshotText()); }

Result<json> home(App& app, const Args&) {
  {
    auto state = app.lockState();
    state->view = "home";
    state->page = PageInfo{};
  }
  app.b.setHTML(app.homeHTML);
  return true;
}

Result<json> stop(App& app, const Args&) {
  {
    auto state = app.lockState();
    if (!state->running.empty()) state->stop = true;
  }
  app.log("warn", "Stopping\u2026 will stop after the current step");
  return true;
}

Result<json> setTool(App& app, const Args& args) {
  std::string tool = str(args, "tool");
  if (app.isTool(tool)) app.showTool(tool);
  return true;
}

Result<json> openTool(App& app, const Args& args) {
  std::string tool = str(args, "tool");
  bool known = app.isTool(tool);
  bool onPortal;
  {
    auto state = app.lockState();
    if (known) state->tool = tool;
    state->view = "portal";
    onPortal = state->page.Portal;
  }
  if (!onPortal) app.b.navigate(portalStartURL());
  return true;
}

Result<json> openPortal(App& app, const Args&) {
  app.b.navigate(portalStartURL());
  return true;
}

}  // namespace

Result<json> openPortalPage(App& app, const std::string& remembered, const std::string& pageAddress) {
  std::string target = portalAddressOnly(remembered);
  if (target.empty()) {
    auto state = app.lockState();
    if (!state->session.empty() && !state->page.URL.empty()) {
      std::string address = pageAddress;
      address.replace(address.find("<session>"), 9, state->session);
      target = resolveURL(state->page.URL, address);
    }
  }
  if (target.empty()) return std::unexpected("Log in to the portal first");
  app.b.navigate(target);
  return true;
}

void saveRememberedAddress(App& app, const std::string& file, const std::string& url, const std::string& page) {
  app.startTask([&app, file, url, page] {
    if (auto saved = saveJSON(file, url); !saved)
      app.log("warn", "%s (the %s's address holds only until Formiqa is closed)", saved.error(), page);
  });
}

void addHostCommands(App& app) {
  std::map<std::string, Command> commands = {
      {"boot", snapshot},         {"state", snapshot},       {"home", home},
      {"stop", stop},             {"setTool", setTool},      {"openTool", openTool},
      {"openPortal", openPortal},
  };
  for (auto& [name, command] : commands) app.addCommand(name, std::move(command));
}

Result<json> App::call(const std::string& name, const Args& args, const PageSender& from) {
  SenderCommand command;
  {
    std::lock_guard lock(registryMu_);
    auto it = commands_.find(name);
    if (it == commands_.end()) return std::unexpected(strf("unknown call %s", name));
    command = it->second;
  }
  return command(*this, args, from);
}

// Answers only the document that asked: a page that has replaced it may hold a call of the same id.
void App::resolve(const PageSender& to, int64_t id, const Result<json>& outcome) {
  if (outcome)
    resolveText(to, id, scriptJSON(*outcome));
  else
    b.evalInSender(to.context, strf("window.__appRecv&&window.__appRecv({t:'resolve',id:%d,ok:false,e:%s})", id,
                                    quote(outcome.error())));
  push();
}

void App::resolveText(const PageSender& to, int64_t id, const std::string& valueText) {
  b.evalInSender(to.context,
                 strf("window.__appRecv&&window.__appRecv({t:'resolve',id:%d,ok:true,v:%s})", id, valueText));
  push();
}

Result<json> App::callCaught(const std::string& name, const Args& args, const PageSender& from) {
  try {
    return call(name, args.is_object() ? args : json::object(), from);
  } catch (const std::exception& fault) {
    logf("panic in %s: %v", name, fault.what());
    return std::unexpected(strf("Internal error: %v", fault.what()));
  } catch (...) {
    logf("panic in %s: %v", name, "unknown fault");
    return std::unexpected(std::string("Internal error: unknown fault"));
  }
}

// Each command holds a task of its own: a page that calls faster than commands end is told to wait
// instead of piling up tasks.
void App::handleCall(const PageSender& from, int64_t id, std::string name, json args) {
  bool busy;
  {
    auto state = lockState();
    busy = state->callsInFlight >= kCallsInFlight;
    if (!busy) ++state->callsInFlight;
  }
  if (busy) {
    resolve(from, id, std::unexpected(std::string(kBusy)));
    return;
  }
  tasks_.start([this, from, id, name = std::move(name), args = std::move(args)] {
    // The snapshot goes to the page as the text it is built as, never as a tree.
    if (name == "boot" || name == "state") {
      // Only the home page boots: the line shows in the log that the window works.
      if (name == "boot") logf("the home page is shown");
      std::string snapshot = snapshotText();
      --lockState()->callsInFlight;
      resolveText(from, id, snapshot);
      return;
    }
    Result<json> outcome = callCaught(name, args, from);
    --lockState()->callsInFlight;
    resolve(from, id, outcome);
  });
}

}  // namespace formiqa
