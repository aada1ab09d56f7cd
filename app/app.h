#pragma once
// The host: the browser, page tracking, the step runner, the one job slot, the log and the state
// push. The tools add their commands, snapshot members and page listeners at start.
#include "app/background_tasks.h"
#include "app/bridge.h"
#include "app/one_shot.h"
#include "app/run_record.h"
#include "app/step_failure.h"
#include "common/guarded.h"
#include "common/result.h"
#include "common/text_format.h"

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

// Milliseconds since 1970-01-01 UTC: the time of log lines and of the run record.
int64_t nowMillis();

struct LogLine {
  int64_t T = 0;  // milliseconds since 1970-01-01 UTC
  std::string Lvl;
  std::string Msg;
};

using Args = nlohmann::json;

class App;
// A command pages call with window.app(name, args).
using Command = std::function<Result<nlohmann::json>(App&, const Args&)>;
// A command that acts on the very document that called it (the login fill): it is told who that is.
using SenderCommand = std::function<Result<nlohmann::json>(App&, const Args&, const PageSender& from)>;
// A snapshot member's JSON text, built by its owner under its own lock.
using SnapshotMember = std::function<std::string()>;
// Hears every page report, outside the host's lock; `idle` when no job runs.
using PageListener = std::function<void(const PageInfo& page, bool idle)>;
// Hears the messages of one kind from a trusted page.
using MessageHandler = std::function<void(const nlohmann::json& message)>;

inline constexpr size_t kLogsKept = 300;
inline constexpr size_t kLogsInSnapshot = 150;
inline constexpr auto kPushDelay = std::chrono::milliseconds(120);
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

  // --- What the tools add at start (tests may add and take out commands of their own)
  void addCommand(const std::string& name, Command command);
  void addSenderCommand(const std::string& name, SenderCommand command);
  void removeCommand(const std::string& name);
  void addSnapshotMember(const std::string& name, SnapshotMember member);
  void addPageListener(PageListener listener);
  void addMessageHandler(const std::string& kind, MessageHandler handler);
  // A tool the clerk may choose on the home page (setTool, openTool).
  void addTool(const std::string& name);
  bool isTool(const std::string& name) const;
  // A part of the program (a tool, the saved logins) that lives as long as the host and outlives
  // every task the host runs: made here with `args` after the host, and kept by it.
  template <class Part, class... A>
  Part& install(A&&... args) {
    auto part = std::make_shared<Part>(*this, std::forward<A>(args)...);
    Part& made = *part;
    std::lock_guard lock(registryMu_);
    parts_.push_back(std::move(part));
    return made;
  }

  // --- Log and state push
  template <class... A>
  void log(std::string_view level, std::string_view format, const A&... args) {
    addLog(level, strf(format, args...));
  }
  void addLog(std::string_view level, std::string message);
  void push();
  // The snapshot: every member's JSON text under its name, in name order. Takes `mu` and each
  // tool's lock in turn; the caller holds none of them.
  std::string snapshotText();

  // --- Messages from pages (window thread)
  void onMessage(const std::string& text, const PageSender& from);
  // The page's renderer crashed (window thread): every waiting step fails as on a page change.
  void onPageCrashed();
  // A box the page opened (window thread). The portal's alert and confirm texts reach the runs;
  // the host answers them OK only while a run waits for the portal's answer to a press
  // (PortalDialogsAnswered), never Formiqa's own questions: every other box is the clerk's.
  void onDialog(const PortalDialog& dialog);
  void answerPortalDialogs(bool on);

  // --- Commands
  // Runs a command on a task of its own; its answer goes back to the document that asked.
  void handleCall(const PageSender& from, int64_t id, std::string name, nlohmann::json args);
  // `from` is the document that asked; the program's own calls name none.
  Result<nlohmann::json> call(const std::string& name, const Args& args, const PageSender& from = {});
  void resolve(const PageSender& to, int64_t id, const Result<nlohmann::json>& outcome);
  // Answers a call with a value already written as JSON text.
  void resolveText(const PageSender& to, int64_t id, const std::string& valueText);

  // --- Step runner and job lifecycle (background tasks only)
  StepResult runStep(const std::string& name, const nlohmann::json& args, std::chrono::milliseconds timeout);
  // runStep in the document that sent a call, and in no other: it fails when that document is gone.
  StepResult runStepInSender(const PageSender& sender, const std::string& name, const nlohmann::json& args,
                             std::chrono::milliseconds timeout);
  std::pair<bool, PageInfo> waitPage(int64_t afterSeq, std::chrono::milliseconds timeout,
                                     const std::function<bool(const PageInfo&)>& test);
  int64_t curSeq();
  bool stopped();
  void sleep(int64_t ms);
  // begin starts a fresh run record (of a test fill when `testRun`); end settles it, asks the portal page for a desktop notice
  // when the run deserves one, and keeps the record for the panel until the next begin.
  Result<void> begin(const std::string& kind, bool testRun = false);
  void end();
  // What a run tells its record: the rows it works on, once it knows them; each row it is
  // through; and why it ends, when that is neither the end of its rows nor the clerk's Stop.
  void setRunRows(int64_t rows);
  void countRow(RunRowOutcome outcome);
  void noteRunEnd(RunEnd why, std::string text = {});
  // The latest run's record, as the panel shows it; none before the first run.
  std::optional<RunRecord> lastRun() const;
  // Runs a job's loop, or other work kept off the calling thread, on a background task of its own.
  void startTask(std::function<void()> task) { tasks_.start(std::move(task)); }

  // A step's answer from the page, or the host's own failure for it.
  void deliverStep(int64_t id, StepResult result);

  // --- What the tools read and change of the host
  PageInfo currentPage() const;
  // The job running now ("issue", "dup", "dl"), or empty.
  std::string runningJob() const;
  // Whether the current run is a test fill.
  bool isTestRun() const;
  // The portal session the host knows, and the one a page showed, remembered when not empty.
  std::string portalSession() const;
  std::string rememberSession(const std::string& seen);
  // Forgets the portal's alerts so far and gives the number of the page shown now: a press's
  // answer is a later page, an alert or both.
  int64_t pageBeforePress();
  // The page shown now and the portal's alert texts since pageBeforePress.
  std::pair<PageInfo, std::string> pageAndAlert() const;
  // Shows the tool's section in the panel.
  void showTool(const std::string& name);
  // Ends the run after its current step, as the clerk's Stop does.
  void requestStop();

  // The host's own state. Its parts read and change it through the methods above; the host's
  // files and the tests lock it themselves.
  struct State {
    std::string view = "home";
    std::string tool = "issue";
    std::string running;
    bool stop = false;
    PageInfo page;
    int64_t pageSeq = 0;
    std::shared_ptr<OneShotSignal> pageCh = std::make_shared<OneShotSignal>();
    std::string session;
    std::string lastAlert;
    bool answeringDialogs = false;
    // Formiqa's own questions to the clerk lately asked in the page, with when they were asked.
    std::deque<std::pair<std::string, Clock::time_point>> ownQuestions;
    int64_t stepID = 0;
    int callsInFlight = 0;
    std::map<int64_t, std::shared_ptr<ResultSlot<StepResult>>> steps;
    bool testRun = false;
    // The run record's clock (nowMillis); unit tests set one of their own before the first run.
    std::function<int64_t()> runClock = nowMillis;
    std::deque<LogLine> logs;
    bool pushT = false;  // a push is scheduled
    // The latest run; none before the first run.
    std::optional<RunRecord> run;
  };
  Locked<State> lockState() { return state_.lock(); }
  Locked<const State> lockState() const { return state_.lock(); }

  Bridge& b;
  const std::string homeHTML;

 private:
  void pageReport(const nlohmann::json& report, bool fromPortal, const std::string& url);
  void addAlert(const std::string& text);
  void noteOwnQuestion(const std::string& text);
  bool isOwnQuestion(const std::string& text);
  bool answeringPortalDialogs();
  // call(), with a fault inside the command logged and answered as an internal error.
  Result<nlohmann::json> callCaught(const std::string& name, const Args& args, const PageSender& from);
  void failWaitingSteps(State& state);
  nlohmann::json hostMembers(const State& state) const;
  // Shows the ended run's notice through the portal page shown now; `again` after a page change.
  void askForRunNotice(const RunRecord& run, bool again);

  Guarded<State> state_;

  // What the tools added; registered at start, read by every call and page report.
  mutable std::mutex registryMu_;
  std::map<std::string, SenderCommand> commands_;
  std::map<std::string, SnapshotMember> members_;
  std::vector<PageListener> pageListeners_;
  std::map<std::string, MessageHandler> messageHandlers_;
  std::vector<std::string> tools_;
  std::vector<std::shared_ptr<void>> parts_;

  // Last member: destroyed first, so every task ends while the fields still exist.
  BackgroundTasks tasks_;
};

// While it lives, the portal's alert and confirm boxes are answered by the host.
class PortalDialogsAnswered {
 public:
  explicit PortalDialogsAnswered(App& app) : app_(app) { app_.answerPortalDialogs(true); }
  ~PortalDialogsAnswered() { app_.answerPortalDialogs(false); }
  PortalDialogsAnswered(const PortalDialogsAnswered&) = delete;
  PortalDialogsAnswered& operator=(const PortalDialogsAnswered&) = delete;

 private:
  App& app_;
};

}  // namespace formiqa
