#pragma once
// The one application object: all host state, guarded by `mu`.
#include "app/background_tasks.h"
#include "app/bridge.h"
#include "app/one_shot.h"
#include "common/result.h"
#include "common/text_format.h"
#include "logins/accounts.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/issue/filler_cfg.h"
#include "tools/issue/issue_job.h"
#include "tools/download/dl_row.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace formiqa {

// What the current top-level page last reported.
struct PageInfo {
  int64_t Seq = 0;
  std::string URL;
  bool Portal = false;
  bool HasForm = false;
  bool HasDup = false;
  bool IsLogin = false;
  std::string Session;
  std::string Title;
};
nlohmann::json toJSON(const PageInfo& page);

// One page step's answer: `v` is the raw JSON of the result.
struct stepRes {
  bool ok = false;
  std::string v;
  std::string err;
};

struct LogLine {
  int64_t T = 0;  // milliseconds since 1970-01-01 UTC
  std::string Lvl;
  std::string Msg;
};

using Args = nlohmann::json;

inline constexpr size_t kLogsKept = 300;
inline constexpr size_t kLogsInSnapshot = 150;
inline constexpr auto kPushDelay = std::chrono::milliseconds(120);
inline constexpr const char* kPageChanged = "page changed";
// A message larger than this from a page the host does not trust is dropped unread.
inline constexpr size_t kUntrustedMessageLimit = 64 * 1024;
// Commands running at once; a call beyond them is answered with kBusy at once.
inline constexpr int kCallsInFlight = 64;
inline constexpr const char* kBusy = "Formiqa is busy \u2014 try again in a moment";
// The portal's latest alert texts kept for the tool loops, in bytes.
inline constexpr size_t kAlertKept = 4096;

class App {
 public:
  // NewApp: restores the saved work of the last run from the data folder.
  App(Bridge& bridge, std::string homeHTML);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- Log and state push
  template <class... A>
  void log(std::string_view level, std::string_view format, const A&... args) {
    addLog(level, strf(format, args...));
  }
  void addLog(std::string_view level, std::string message);
  void push();
  nlohmann::json stateLocked() const;
  // The snapshot as the JSON text scriptJSON(stateLocked()) gives, built much faster.
  std::string stateTextLocked() const;

  // --- Messages from pages (window thread)
  void OnMessage(const std::string& text, const PageSender& from);
  // The page's renderer crashed (window thread): every waiting step fails as on a page change.
  void OnPageCrashed();

  // --- Commands
  // Runs a command on a task of its own; its answer goes back to the document that asked.
  void handleCall(const PageSender& from, int64_t id, std::string name, nlohmann::json args);
  Result<nlohmann::json> call(const std::string& name, const Args& args);
  void resolve(const PageSender& to, int64_t id, const Result<nlohmann::json>& outcome);

  // --- Step runner and job lifecycle (background tasks only)
  Result<std::string> runStep(const std::string& name, const nlohmann::json& args,
                              std::chrono::milliseconds timeout);
  std::pair<bool, PageInfo> waitPage(int64_t afterSeq, std::chrono::milliseconds timeout,
                                     const std::function<bool(const PageInfo&)>& test);
  int64_t curSeq();
  bool stopped();
  void sleep(int64_t ms);
  Result<void> begin(const std::string& kind);
  void end();
  // Runs a job's loop on a background task of its own.
  void startTask(std::function<void()> task) { tasks_.start(std::move(task)); }

  // A step's answer from the page, or the host's own failure for it.
  void deliverStep(int64_t id, stepRes result);

  // --- Fields. All but `b` and `homeHTML` are read and written only while `mu` is held.
  mutable std::mutex mu;
  Bridge& b;
  FillerCfg cfg = defaultFiller();
  std::string view = "home";
  std::string tool = "issue";
  std::optional<IssueJob> job;
  std::vector<DlRow> dl;
  std::string running;
  bool stop = false;
  PageInfo page;
  int64_t pageSeq = 0;
  std::shared_ptr<OneShotSignal> pageCh = std::make_shared<OneShotSignal>();
  std::string formURL;
  std::string session;
  std::string lastAlert;
  int64_t stepID = 0;
  int callsInFlight = 0;
  std::map<int64_t, std::shared_ptr<ResultSlot<stepRes>>> steps;
  bool testRun = false;
  std::vector<PortalAcct> accts;
  int lastAcct = -1;
  std::optional<PortalAcct> pendCred;
  std::string credPrompt;
  std::string dupURL;
  std::optional<IssueJob> dup;
  std::shared_ptr<const DupCfg> dupCfg;  // replaced whole, never changed; null: the built-in one
  std::deque<LogLine> logs;
  bool pushT = false;  // a push is scheduled
  const std::string homeHTML;

 private:
  void pageReport(const nlohmann::json& report, bool fromPortal, const std::string& url);
  void addAlert(const std::string& text);
  // call(), with a fault inside the command logged and answered as an internal error.
  Result<nlohmann::json> callCaught(const std::string& name, const Args& args);
  void rememberAddress(const std::string& file, const std::string& url);
  void failWaitingStepsLocked();

  // Last member: destroyed first, so every task ends while the fields still exist.
  BackgroundTasks tasks_;
};

}  // namespace formiqa
