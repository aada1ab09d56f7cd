/*
 * Keeps the host's log, registries and state accessors, and turns them into the snapshot text a
 * page receives. The state lock covers the host's own fields, while registryMu_ covers what the
 * tools register. A new log line calls push, which waits on a background task and then sends
 * snapshotText through the bridge. Tools' snapshot members run with neither lock held.
 */
#include "app/app.h"

#include "app/commands.h"
#include "app/files.h"
#include "app/log_file.h"
#include "app/version.h"

#include <algorithm>

namespace formiqa {

using nlohmann::json;

json toJSON(const PageInfo& page) {
  return {{"seq", page.Seq},         {"url", page.URL},         {"portal", page.Portal},
          {"hasForm", page.HasForm}, {"hasDup", page.HasDup},   {"isLogin", page.IsLogin},
          {"session", page.Session}, {"title", page.Title}};
}

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

App::App(Bridge& bridge, std::string home) : b(bridge), homeHTML(std::move(home)) {
  addHostCommands(*this);
}

App::~App() = default;

void App::addLog(std::string_view level, std::string message) {
  writeLogLine("[" + std::string(level) + "] " + message);
  {
    auto state = lockState();
    // The message is moved here, so the log file line has to be written first.
    state->logs.push_back({nowMillis(), std::string(level), std::move(message)});
    while (state->logs.size() > kLogsKept) state->logs.pop_front();
  }
  // Called after the block has released the state lock, because push takes that lock itself.
  push();
}

void App::push() {
  {
    auto state = lockState();
    // Calls made while a push is waiting share it: ten log lines within 120 ms give one snapshot.
    if (state->pushT) return;
    state->pushT = true;
  }
  tasks_.start([this] {
    if (!tasks_.pause(kPushDelay)) return;
    // Cleared before the snapshot is built, so a change arriving during the build schedules
    // another push instead of being missed.
    lockState()->pushT = false;
    b.evalOnOwnPage("window.__appRecv&&window.__appRecv({t:'state',s:" + snapshotText() + "})");
  });
}

// The host's own members; the tools' come from their snapshot members.
json App::hostMembers(const State& state) const {
  const std::deque<LogLine>& logs = state.logs;
  json lines = nullptr;
  if (!logs.empty()) {
    lines = json::array();
    // With 200 lines kept, first is 50 and the latest 150 are sent; the size test keeps the
    // unsigned subtraction from wrapping.
    size_t first = logs.size() > kLogsInSnapshot ? logs.size() - kLogsInSnapshot : 0;
    for (size_t i = first; i < logs.size(); ++i)
      lines.push_back({{"t", logs[i].T}, {"lvl", logs[i].Lvl}, {"msg", logs[i].Msg}});
  }
  return {
      {"version", kVersion},
      {"view", state.view},
      {"tool", state.tool},
      {"running", state.running},
      {"stopping", state.stop},
      {"page", toJSON(state.page)},
      {"outDir", pathText(outDir())},
      {"logs", std::move(lines)},
      {"run", state.run ? toJSON(*state.run) : json(nullptr)},
  };
}

// Each member written as its own text, in name order: the text scriptJSON gives for the whole
// object, without building the tree of a large job.
std::string App::snapshotText() {
  std::map<std::string, std::string> texts;
  {
    // The state lock lasts only for this statement; turning the values into text happens after its
    // release.
    json host = hostMembers(*lockState());
    for (auto it = host.begin(); it != host.end(); ++it) texts[it.key()] = scriptJSON(it.value());
  }
  std::map<std::string, SnapshotMember> members;
  {
    std::lock_guard lock(registryMu_);
    // Works on a copy, so a member may take its own lock or use the registry without deadlocking
    // on registryMu_.
    members = members_;
  }
  // A member registered under one of the host's names replaces the host's text.
  for (const auto& [name, member] : members) texts[name] = member();
  size_t size = 2;
  // The 4 stands for two quotes, a colon and a comma: view with the text "home" takes 4 + 6 + 4 =
  // 14 bytes.
  for (const auto& [name, text] : texts) size += name.size() + text.size() + 4;
  std::string out;
  out.reserve(size);
  out += '{';
  for (const auto& [name, text] : texts) {
    if (out.size() > 1) out += ',';
    out += quote(name);
    out += ':';
    out += text;
  }
  out += '}';
  return out;
}

void App::addCommand(const std::string& name, Command command) {
  // Wrapped to drop the sender, so commands_ holds a single function type.
  addSenderCommand(name, [command = std::move(command)](App& app, const Args& args, const PageSender&) {
    return command(app, args);
  });
}

void App::addSenderCommand(const std::string& name, SenderCommand command) {
  std::lock_guard lock(registryMu_);
  // Registering a name again replaces its earlier command.
  commands_[name] = std::move(command);
}

void App::removeCommand(const std::string& name) {
  std::lock_guard lock(registryMu_);
  commands_.erase(name);
}

void App::addSnapshotMember(const std::string& name, SnapshotMember member) {
  std::lock_guard lock(registryMu_);
  members_[name] = std::move(member);
}

void App::addPageListener(PageListener listener) {
  std::lock_guard lock(registryMu_);
  pageListeners_.push_back(std::move(listener));
}

void App::addMessageHandler(const std::string& kind, MessageHandler handler) {
  std::lock_guard lock(registryMu_);
  messageHandlers_[kind] = std::move(handler);
}

void App::addTool(const std::string& name) {
  std::lock_guard lock(registryMu_);
  tools_.push_back(name);
}

PageInfo App::currentPage() const { return lockState()->page; }

std::string App::runningJob() const { return lockState()->running; }

bool App::isTestRun() const { return lockState()->testRun; }

std::string App::portalSession() const { return lockState()->session; }

std::string App::rememberSession(const std::string& seen) {
  // One lock spans the write and the read, so a caller passing a session gets that same one back.
  auto state = lockState();
  if (!seen.empty()) state->session = seen;
  return state->session;
}

int64_t App::pageBeforePress() {
  // Clearing the alerts and reading the number under one lock leaves no gap for a page report
  // between them.
  auto state = lockState();
  state->lastAlert.clear();
  return state->page.Seq;
}

std::pair<PageInfo, std::string> App::pageAndAlert() const {
  auto state = lockState();
  return {state->page, state->lastAlert};
}

void App::showTool(const std::string& name) { lockState()->tool = name; }

void App::requestStop() { lockState()->stop = true; }

bool App::isTool(const std::string& name) const {
  std::lock_guard lock(registryMu_);
  return std::find(tools_.begin(), tools_.end(), name) != tools_.end();
}

}  // namespace formiqa
