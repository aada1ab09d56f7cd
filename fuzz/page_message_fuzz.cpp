// App::onMessage over any message text, sent from a portal page, from the home page and from
// another site, with page steps waiting for answers. Calls are left out: each starts a command
// on a task of its own, which is command dispatch, not the handling of the page's message.
#include "app/app.h"
#include "app/portal_address.h"
#include "fuzz/fuzz_data_dir.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A browser that takes every operation and keeps nothing.
class DiscardingBridge : public formiqa::Bridge {
 public:
  void eval(std::string) override { ++ops; }
  void navigate(std::string) override { ++ops; }
  void setHTML(std::string) override { ++ops; }
  void callOnPortal(std::string, nlohmann::json, std::function<void(NotRun)> notRun) override {
    notRun(NotRun::notPortal);
  }
  void evalOnOwnPage(std::string) override { ++ops; }
  void evalInSender(const std::string&, std::string) override { ++ops; }
  void answerDialog(bool) override { ++ops; }
  void callInSender(const std::string&, std::string, nlohmann::json, std::function<void(NotRun)> notRun) override {
    notRun(NotRun::pageReplaced);
  }
  void captureScreenshot(std::function<void(std::string)> done) override { done(""); }
  std::atomic<int64_t> ops = 0;
};

struct Host {
  Host() : app((formiqa::fuzzing::fuzzDataDir(), bridge), "<html></html>") {}
  DiscardingBridge bridge;
  formiqa::App app;
};

Host& host() {
  static Host* made = new Host;  // kept to the end: the App's tasks may still be pushing state
  return *made;
}

constexpr const char* kSources[] = {
    "https://exp.bb.org.bd/ords/f?p=112:419:55:::419::",
    "https://formiqa.invalid/",
    "https://example.com/exp.bb.org.bd/",
};

// Step slots with ids 1 to 3 wait, as while a run's step is out.
void openSteps(formiqa::App& app) {
  auto host = app.lockState();
  for (int64_t id = 1; id <= 3; ++id)
    if (!host->steps.contains(id)) host->steps[id] = std::make_shared<formiqa::ResultSlot<formiqa::StepResult>>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_object() && message.value("t", nlohmann::json()) == "call") return 0;

  formiqa::App& app = host().app;
  for (const char* source : kSources) {
    openSteps(app);
    int64_t seqBefore;
    {
      auto host = app.lockState();
      seqBefore = host->pageSeq;
    }
    app.onMessage(text, {formiqa::originOf(source), source, "fuzz"});
    auto host = app.lockState();
    if (host->pageSeq != seqBefore) {
      // A page report numbers the page and fails every waiting step; only a portal page is one.
      if (host->page.Seq != host->pageSeq || !host->steps.empty()) std::abort();
      if (host->page.Portal != formiqa::isPortalURL(source, formiqa::currentPortalOrigin())) std::abort();
    }
    if (host->view != "home" && host->view != "portal") std::abort();
    if (host->lastAlert.size() > formiqa::kAlertKept) std::abort();
  }
  return 0;
}
