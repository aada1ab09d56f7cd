#include "app/app.h"

#include "app/files.h"
#include "app/log_file.h"
#include "app/version.h"
#include "tools/issue/issue_job.h"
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

}  // namespace

App::App(Bridge& bridge, std::string home) : b(bridge), homeHTML(std::move(home)) {
  cfg = fillerFromConfig();
  accts = loadAccts();
  job = loadSavedIssueJob();
  dl = loadDlList();
  formURL = loadSavedString("form-url.json");
  dupURL = loadSavedString("dup-url.json");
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
    json snapshot;
    {
      std::lock_guard lock(mu);
      pushT = false;
      snapshot = stateLocked();
    }
    b.EvalOnOwnPage("window.__appRecv&&window.__appRecv({t:'state',s:" + scriptJSON(snapshot) + "})");
  });
}

json App::stateLocked() const {
  json lines = nullptr;
  if (!logs.empty()) {
    lines = json::array();
    size_t first = logs.size() > kLogsInSnapshot ? logs.size() - kLogsInSnapshot : 0;
    for (size_t i = first; i < logs.size(); ++i)
      lines.push_back({{"t", logs[i].T}, {"lvl", logs[i].Lvl}, {"msg", logs[i].Msg}});
  }
  return {
      {"version", kVersion},
      {"view", view},
      {"tool", tool},
      {"running", running},
      {"stopping", stop},
      {"page", toJSON(page)},
      {"formUrl", !formURL.empty()},
      {"outDir", outDir().string()},
      {"credPrompt", credPrompt},
      {"accts", acctsStateLocked(*this)},
      {"issue", issueStateLocked(*this)},
      {"dup", nullptr},
      {"dupUrl", !dupURL.empty()},
      {"dl", dlStateLocked(*this)},
      {"logs", lines},
  };
}

}  // namespace formiqa
