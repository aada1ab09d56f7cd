#pragma once
// Shared pieces of the unit tests: a temporary data folder and a recording browser.
#include "app/app.h"
#include "app/bridge.h"
#include "app/environment.h"
#include "app/files.h"
#include "app/portal_address.h"
#include "common/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace formiqa::testing {

// Points FORMIQA_DATA_DIR (and HOME) at a fresh folder for the length of a test; saved files go to
// its "Formiqa" folder, as they do below a home without Documents.
class TempDataDir {
 public:
  TempDataDir() : path(makeTempFolder()) {
    setEnvironmentVariable("FORMIQA_DATA_DIR", (path / "data").string());
    setEnvironmentVariable("HOME", path.string());
    setEnvironmentVariable("FORMIQA_OUT_DIR", (path / "Formiqa").string());
    for (const char* name : {"FORMIQA_PORTAL", "FORMIQA_DEBUG", "XDG_CONFIG_HOME"}) unsetEnvironmentVariable(name);
  }
  ~TempDataDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path data() const { return path / "data"; }
  std::filesystem::path path;
};

// The page of the portal the unit tests pretend to be on, and the sender of its messages.
inline const std::string kPracticePortal = "http://127.0.0.1:4567/ords/f?p=112:1:55";
inline PageSender sentFrom(const std::string& url, const std::string& context = "page-1") {
  return {originOf(url), url, context};
}

// Records every Bridge operation; callOnPortal runs only while `onPortal` is set. A call is
// recorded as kind "call" with its arguments' JSON as the text; an answer to a sender as "eval"
// with the sender's context as `target`.
class RecordingBridge : public Bridge {
 public:
  struct Op {
    std::string kind;
    std::string text;
    std::string target;
    std::string function;
  };
  void eval(std::string script) override { record({"eval", std::move(script)}); }
  void navigate(std::string url) override { record({"navigate", std::move(url)}); }
  void setHTML(std::string html) override { record({"html", std::move(html)}); }
  void callOnPortal(std::string function, nlohmann::json arguments, std::function<void(NotRun)> notRun) override {
    if (!onPortal) {
      notRun(NotRun::notPortal);
    } else if (pageReplaced) {
      notRun(NotRun::pageReplaced);
    } else {
      record({"call", arguments.dump(), "", std::move(function)});
    }
  }
  void evalOnOwnPage(std::string script) override { record({"eval", std::move(script)}); }
  void evalInSender(const std::string& context, std::string script) override {
    record({"eval", std::move(script), context});
  }
  void answerDialog(bool accept) override { record({"dialog", accept ? "accept" : "dismiss"}); }
  // Recorded as kind "call" with the sender's context as `target`; `goneContexts` are documents
  // that have been replaced.
  void callInSender(const std::string& context, std::string function, nlohmann::json arguments,
                    std::function<void(NotRun)> notRun) override {
    if (std::find(goneContexts.begin(), goneContexts.end(), context) != goneContexts.end())
      notRun(NotRun::pageReplaced);
    else
      record({"call", arguments.dump(), context, std::move(function)});
  }
  // Answers with `screenshot`: empty, as a browser that could take no picture.
  void captureScreenshot(std::function<void(std::string png)> done) override {
    record({"screenshot", ""});
    done(screenshot);
  }

  std::vector<Op> ops() {
    std::lock_guard lock(m_);
    return ops_;
  }
  std::vector<std::string> texts(const std::string& kind, const std::string& containing = "") {
    std::vector<std::string> found;
    for (const Op& op : ops())
      if (op.kind == kind && op.text.find(containing) != std::string::npos) found.push_back(op.text);
    return found;
  }
  void clear() {
    std::lock_guard lock(m_);
    ops_.clear();
  }
  bool onPortal = true;
  bool pageReplaced = false;  // the portal page shown when a call was queued is gone before it runs
  std::vector<std::string> goneContexts;
  std::string screenshot;

 private:
  void record(Op op) {
    std::lock_guard lock(m_);
    ops_.push_back(std::move(op));
  }
  std::mutex m_;
  std::vector<Op> ops_;
};

// The snapshot the pages get, as a value.
inline nlohmann::json snapshot(App& app) { return nlohmann::json::parse(app.snapshotText()); }

// Plays the portal page of a run: every navigation and every step the host sends through the
// recording bridge is handed, in order, to the test's handlers on a thread of its own.
class ScriptedPortal {
 public:
  using OnNavigate = std::function<void(const std::string& url)>;
  using OnStep = std::function<void(int64_t id, const std::string& name, const nlohmann::json& args)>;

  ScriptedPortal(App& app, RecordingBridge& bridge, OnNavigate onNavigate, OnStep onStep)
      : app_(app), bridge_(bridge), onNavigate_(std::move(onNavigate)), onStep_(std::move(onStep)),
        thread_([this] { work(); }) {}
  ~ScriptedPortal() {
    done_ = true;
    thread_.join();
  }

  // A page report of a portal page at `url` with the given flags (hasForm, hasDup, isLogin, ...).
  void report(const std::string& url, nlohmann::json flags) {
    flags["t"] = "ready";
    flags["url"] = url;
    if (!flags.contains("session")) flags["session"] = "55";
    app_.onMessage(flags.dump(), sentFrom(url));
  }
  void answer(int64_t id, const nlohmann::json& value) {
    app_.onMessage(nlohmann::json{{"t", "step"}, {"id", id}, {"ok", true}, {"v", value}}.dump(), sentFrom(url_));
  }
  void fail(int64_t id, const std::string& error) {
    app_.onMessage(nlohmann::json{{"t", "step"}, {"id", id}, {"ok", false}, {"e", error}}.dump(), sentFrom(url_));
  }
  void alert(const std::string& text) {
    app_.onDialog({"alert", text, true});
  }

 private:
  void work() {
    size_t seen = 0;
    while (!done_) {
      auto ops = bridge_.ops();
      for (; seen < ops.size(); ++seen) handle(ops[seen]);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Steps arrive as calls with the arguments [id, name, args].
  void handle(const RecordingBridge::Op& op) {
    if (op.kind == "navigate") {
      onNavigate_(op.text);
      return;
    }
    if (op.kind != "call") return;
    nlohmann::json call = nlohmann::json::parse(op.text);
    onStep_(call[0].get<int64_t>(), call[1].get<std::string>(), call[2]);
  }

  App& app_;
  RecordingBridge& bridge_;
  OnNavigate onNavigate_;
  OnStep onStep_;
  const std::string url_ = kPracticePortal;  // where answers come from
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// The test of a job's run: a host on a recording bridge in a fresh data folder, with the practice
// portal as the portal.
class RunTest : public ::testing::Test {
 protected:
  RunTest() { setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112"); }
  ~RunTest() override { unsetEnvironmentVariable("FORMIQA_PORTAL"); }

  // Calls a command that starts a run, and waits for the run to end when it started.
  Result<nlohmann::json> run(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
    auto started = app.call(command, args);
    if (started) EXPECT_TRUE(eventually([&] { return running().empty(); }, std::chrono::seconds(40)));
    return started;
  }
  // The kind of the job that runs; empty when none.
  std::string running() {
    auto host = app.lockState();
    return host->running;
  }
  // The log, each line as "<level> <message>".
  std::vector<std::string> logged() {
    auto host = app.lockState();
    std::vector<std::string> lines;
    for (const LogLine& line : host->logs) lines.push_back(line.Lvl + " " + line.Msg);
    return lines;
  }

  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, ""};
};

}  // namespace formiqa::testing
