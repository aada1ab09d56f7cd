// Page steps, page waits, pauses and the one job slot.
#include "app/app.h"

namespace formiqa {

using nlohmann::json;

namespace {

// Hands a step to the page's dispatcher. The step's id, name and arguments arrive as values of
// the call, so a password to type never appears in script text. A document without the
// dispatcher answers at once that it is no portal page.
constexpr const char* kRunStep =
    "function(id,name,arg){if(window.__FORMIQA)window.__FORMIQA.run(id,name,arg);"
    "else if(window.__appPost)window.__appPost(JSON.stringify({t:'step',id:id,ok:false,e:'not on portal page'}))}";

}  // namespace

StepResult App::runStep(const std::string& name, const json& args, std::chrono::milliseconds timeout) {
  auto slot = std::make_shared<ResultSlot<StepResult>>();
  int64_t id;
  {
    std::lock_guard lock(mu);
    id = ++stepID;
    steps[id] = slot;
  }
  b.CallOnPortal(kRunStep, json::array({id, name, args}), [this, id](Bridge::NotRun why) {
    deliverStep(id, std::unexpected(why == Bridge::NotRun::notPortal ? StepFailure::notOnPortalPage()
                                                                      : StepFailure::pageChanged()));
  });

  std::optional<StepResult> result = slot->waitUntil(Clock::now() + timeout);
  if (!result) {
    std::lock_guard lock(mu);
    steps.erase(id);
    return std::unexpected(StepFailure::timedOut(name));
  }
  return std::move(*result);
}

std::pair<bool, PageInfo> App::waitPage(int64_t afterSeq, std::chrono::milliseconds timeout,
                                        const std::function<bool(const PageInfo&)>& test) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    PageInfo current;
    std::shared_ptr<OneShotSignal> signal;
    {
      std::lock_guard lock(mu);
      current = page;
      signal = pageCh;
    }
    if (current.Seq > afterSeq && test(current)) return {true, current};
    if (Clock::now() >= deadline) return {false, current};
    signal->waitUntil(deadline);
  }
}

int64_t App::curSeq() {
  std::lock_guard lock(mu);
  return page.Seq;
}

bool App::stopped() {
  std::lock_guard lock(mu);
  return stop;
}

void App::sleep(int64_t ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline && !stopped()) {
    if (!tasks_.pause(std::chrono::milliseconds(100))) return;
  }
}

Result<void> App::begin(const std::string& kind) {
  std::lock_guard lock(mu);
  if (!running.empty()) return std::unexpected("Another job is running");
  running = kind;
  stop = false;
  return {};
}

void App::end() {
  {
    std::lock_guard lock(mu);
    running.clear();
    stop = false;
    testRun = false;
  }
  b.Eval("try{sessionStorage.removeItem('formiqa_auto')}catch(e){}");
  push();
}

}  // namespace formiqa
