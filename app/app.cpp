#include "app/app.h"

#include "app/files.h"
#include "app/log_file.h"
#include "app/version.h"
#include "tools/duplicate/dup_job.h"
#include "tools/issue/issue_job.h"
#include "tools/issue/issue_files.h"
#include "tools/issue/issue_snapshot.h"
#include "tools/download/dl_list.h"

namespace formiqa {

using nlohmann::json;

json toJSON(const PageInfo& page) {
  return {{"seq", page.Seq},         {"url", page.URL},         {"portal", page.Portal},
          {"hasForm", page.HasForm}, {"hasDup", page.HasDup},   {"isLogin", page.IsLogin},
          {"session", page.Session}, {"title", page.Title}};
}

namespace {

std::string loadSavedString(const std::string& name) {
  json saved;
  if (loadJSON(name, saved) && saved.is_string()) return saved.get<std::string>();
  return "";
}

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Every snapshot member but `issue`, which can be large and is written as text of its own.
json othersStateLocked(const App& app) {
  json lines = nullptr;
  if (!app.logs.empty()) {
    lines = json::array();
    size_t first = app.logs.size() > kLogsInSnapshot ? app.logs.size() - kLogsInSnapshot : 0;
    for (size_t i = first; i < app.logs.size(); ++i)
      lines.push_back({{"t", app.logs[i].T}, {"lvl", app.logs[i].Lvl}, {"msg", app.logs[i].Msg}});
  }
  return {
      {"version", kVersion},
      {"view", app.view},
      {"tool", app.tool},
      {"running", app.running},
      {"stopping", app.stop},
      {"page", toJSON(app.page)},
      {"formUrl", !app.formURL.empty()},
      {"outDir", pathText(outDir())},
      {"credPrompt", app.credPrompt},
      {"accts", acctsStateLocked(app)},
      {"dup", dupStateLocked(app)},
      {"dupUrl", !app.dupURL.empty()},
      {"dl", dlStateLocked(app)},
      {"logs", std::move(lines)},
  };
}

// The snapshot's text: `others` serialised member by member with the `issue` text spliced in at
// its place in the sorted order, so the text is the one scriptJSON gives for the whole object.
std::string stateText(const json& others, const std::string& issue) {
  std::string text;
  text.reserve(issue.size() + 16384);
  text += '{';
  auto member = [&text](const std::string& key, const std::string& value) {
    if (text.size() > 1) text += ',';
    text += quote(key);
    text += ':';
    text += value;
  };
  const std::string issueKey = "issue";
  bool issueWritten = false;
  for (auto it = others.begin(); it != others.end(); ++it) {
    if (!issueWritten && it.key() > issueKey) {
      member(issueKey, issue);
      issueWritten = true;
    }
    member(it.key(), scriptJSON(it.value()));
  }
  if (!issueWritten) member(issueKey, issue);
  text += '}';
  return text;
}

}  // namespace

App::App(Bridge& bridge, std::string home) : b(bridge), homeHTML(std::move(home)) {
  cfg = fillerFromConfig();
  SavedAccts saved = loadAccts();
  accts = std::move(saved.list);
  job = loadSavedIssueJob();
  dl = loadDlList();
  formURL = loadSavedString("form-url.json");
  dupURL = loadSavedString("dup-url.json");
  dup = loadSavedDupJob();
  if (!saved.warning.empty()) log("warn", "%s", saved.warning);
}

App::~App() = default;

void App::addLog(std::string_view level, std::string message) {
  writeLogLine("[" + std::string(level) + "] " + message);
  {
    std::lock_guard lock(mu);
    logs.push_back({nowMillis(), std::string(level), std::move(message)});
    while (logs.size() > kLogsKept) logs.pop_front();
  }
  push();
}

void App::push() {
  {
    std::lock_guard lock(mu);
    if (pushT) return;
    pushT = true;
  }
  tasks_.start([this] {
    if (!tasks_.pause(kPushDelay)) return;
    json others;
    std::string issue;
    {
      std::lock_guard lock(mu);
      pushT = false;
      others = othersStateLocked(*this);
      issue = issueStateTextLocked(*this);
    }
    b.EvalOnOwnPage("window.__appRecv&&window.__appRecv({t:'state',s:" + stateText(others, issue) + "})");
  });
}

json App::stateLocked() const {
  json state = othersStateLocked(*this);
  state["issue"] = issueStateLocked(*this);
  return state;
}

std::string App::stateTextLocked() const { return stateText(othersStateLocked(*this), issueStateTextLocked(*this)); }

}  // namespace formiqa
