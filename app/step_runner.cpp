// Page steps, page waits, pauses, the one job slot and its run record.
#include "app/app.h"
#include "app/log_file.h"

#include <algorithm>

namespace formiqa {

using nlohmann::json;

namespace {

// Hands a step to the page's dispatcher. The step's id, name and arguments arrive as values of
// the call, so a password to type never appears in script text. A document without the
// dispatcher answers at once that it is no portal page.
constexpr const char* kRunStep =
    "function(id,name,arg){if(window.__FORMIQA)window.__FORMIQA.run(id,name,arg);"
    "else if(window.__appPost)window.__appPost(JSON.stringify({t:'step',id:id,ok:false,e:'not on portal page',code:'notOnPortalPage'}))}";

// Hands an ended run's record to the page script, which words the notice and shows it through
// the browser's notifications (allowed for the portal's origin alone, so never a prompt).
constexpr const char* kShowRunNotice = "function(run){var f=window.__FORMIQA;if(f&&f.notice)f.notice(run)}";

// How long a notice whose page was replaced under it waits for the next portal page.
constexpr auto kNoticeNextPageWait = std::chrono::seconds(15);

using StepSender = std::function<void(int64_t id, std::function<void(Bridge::NotRun)> notRun)>;

// Hands step `name` to a page through `send` and waits for its answer, or for why it cannot run.
StepResult awaitStep(App& app, const std::string& name, std::chrono::milliseconds timeout, const StepSender& send) {
  auto slot = std::make_shared<ResultSlot<StepResult>>();
  int64_t id;
  {
    auto state = app.lockState();
    id = ++state->stepID;
    state->steps[id] = slot;
  }
  send(id, [&app, id](Bridge::NotRun why) {
    app.deliverStep(id, std::unexpected(why == Bridge::NotRun::notPortal ? StepFailure::notOnPortalPage()
                                                                          : StepFailure::pageChanged()));
  });

  std::optional<StepResult> result = slot->waitUntil(Clock::now() + timeout);
  if (!result) {
    app.lockState()->steps.erase(id);
    return std::unexpected(StepFailure::timedOut(name));
  }
  return std::move(*result);
}

}  // namespace

StepResult App::runStep(const std::string& name, const json& args, std::chrono::milliseconds timeout) {
  return awaitStep(*this, name, timeout, [&](int64_t id, std::function<void(Bridge::NotRun)> notRun) {
    b.callOnPortal(kRunStep, json::array({id, name, args}), std::move(notRun));
  });
}

StepResult App::runStepInSender(const PageSender& sender, const std::string& name, const json& args,
                                std::chrono::milliseconds timeout) {
  return awaitStep(*this, name, timeout, [&](int64_t id, std::function<void(Bridge::NotRun)> notRun) {
    b.callInSender(sender.context, kRunStep, json::array({id, name, args}), std::move(notRun));
  });
}

std::pair<bool, PageInfo> App::waitPage(int64_t afterSeq, std::chrono::milliseconds timeout,
                                        const std::function<bool(const PageInfo&)>& test) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    PageInfo current;
    std::shared_ptr<OneShotSignal> signal;
    {
      auto state = lockState();
      current = state->page;
      signal = state->pageCh;
    }
    if (current.Seq > afterSeq && test(current)) return {true, current};
    if (Clock::now() >= deadline) return {false, current};
    signal->waitUntil(deadline);
  }
}

int64_t App::curSeq() { return lockState()->page.Seq; }

bool App::stopped() { return lockState()->stop; }

void App::sleep(int64_t ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline && !stopped()) {
    if (!tasks_.pause(std::chrono::milliseconds(100))) return;
  }
}

Result<void> App::begin(const std::string& kind, bool testRun) {
  auto state = lockState();
  if (!state->running.empty()) return std::unexpected("Another job is running");
  state->running = kind;
  state->stop = false;
  state->testRun = testRun;
  state->run = RunRecord::begun(kind, state->runClock());
  return {};
}

// The notice is asked for here, once for each run, and before the push that shows the end: a
// page that reloads or gets a later push has nothing to show again.
void App::end() {
  std::optional<RunRecord> notice;
  {
    auto state = lockState();
    std::optional<RunRecord>& run = state->run;
    if (run && !run->ended()) {
      run->test = run->test || state->testRun;
      run->finish(state->runClock(), state->stop);
      if (run->deservesNotice()) notice = run;
    }
    state->running.clear();
    state->stop = false;
    state->testRun = false;
  }
  if (notice) askForRunNotice(*notice, false);
  push();
}

void App::setRunRows(int64_t rows) {
  {
    auto state = lockState();
    std::optional<RunRecord>& run = state->run;
    if (!run || run->ended()) return;
    run->rows = std::max<int64_t>(rows, 0);
    run->test = state->testRun;
  }
  push();
}

void App::countRow(RunRowOutcome outcome) {
  {
    auto state = lockState();
    if (state->run) state->run->count(outcome, state->runClock());
  }
  push();
}

std::optional<RunRecord> App::lastRun() const { return lockState()->run; }

void App::noteRunEnd(RunEnd why, std::string text) {
  auto state = lockState();
  if (state->run) state->run->noteEnd(why, std::move(text));
}

// A page that replaced the one the notice was sent to (the clerk moved on in that moment) gets it
// instead, once; with no portal page shown (the clerk went Home) the notice is left out.
void App::askForRunNotice(const RunRecord& run, bool again) {
  std::string end = run.end ? std::string(runEndName(*run.end)) : "";
  logf("%s run %s after %d s: the portal page is asked for its notice", run.kind, end,
       (run.endedAt - run.startedAt) / 1000);
  int64_t seq = curSeq();
  b.callOnPortal(kShowRunNotice, json::array({toJSON(run)}), [this, run, again, seq](Bridge::NotRun why) {
    if (why == Bridge::NotRun::notPortal || again) {
      logf("%s run notice not shown: %s", run.kind, why == Bridge::NotRun::notPortal ? "no portal page is shown" : "the page changed");
      return;
    }
    startTask([this, run, seq] {
      if (waitPage(seq, kNoticeNextPageWait, [](const PageInfo& page) { return page.Portal; }).first)
        askForRunNotice(run, true);
      else
        logf("%s run notice not shown: no portal page came", run.kind);
    });
  });
}

}  // namespace formiqa
