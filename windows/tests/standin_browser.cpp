// A stand-in for Edge in the Windows tests: formiqa.exe starts it as it starts the browser, and it
// answers the host's start-up calls over the handed-over pipe, serves the home page through
// Fetch.fulfillRequest, sends one page command ("boot") and checks its answer, then closes the pipe
// as a closing browser does. What it saw is added to the file STANDIN_REPORT names, line by line.
// With STANDIN_STAY set it stays after the answer, until formiqa.exe closes the pipe or it is ended.
// STANDIN_MODE plays what Edge on a clerk's PC may do:
//   relaunch   the first start starts a copy of itself without the pipe and ends, as Edge does
//              under a compatibility layer; later starts report whether that copy still runs
//   silent     never answers, as a browser whose policy turns the pipe off
//   two-pages  shows a page of its own before the app window's page
#include "common/wide_text_windows.h"

#include <windows.h>
#include <io.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

using nlohmann::json;

namespace {

constexpr const char* kHomeURL = "https://formiqa.invalid/";

std::ofstream report;  // binary: lines end in LF, as the test script reads them
std::wstring mode;
HANDLE commands = INVALID_HANDLE_VALUE;  // what formiqa.exe sends
HANDLE answers = INVALID_HANDLE_VALUE;   // what it reads

void say(const std::string& line) { report << line << '\n' << std::flush; }

void send(const json& message) {
  std::string text = message.dump();
  text.push_back('\0');
  DWORD written = 0;
  ::WriteFile(answers, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void answer(const json& call, json result) { send({{"id", call["id"]}, {"result", std::move(result)}}); }

void event(const char* method, json params) { send({{"method", method}, {"params", std::move(params)}, {"sessionId", "S1"}}); }

std::string decodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, value = 0;
  for (char c : text) {
    size_t at = alphabet.find(c);
    if (at == std::string::npos) break;
    value = value << 6 | static_cast<int>(at);
    if ((bits += 6) >= 8) out.push_back(static_cast<char>(value >> (bits -= 8) & 0xFF));
  }
  return out;
}

// The pipe's handles from --remote-debugging-io-pipes=<read>,<write>.
bool handlesFromCommandLine() {
  std::string line = ::GetCommandLineA();
  size_t at = line.find("--remote-debugging-io-pipes=");
  if (at == std::string::npos) return false;
  size_t comma = line.find(',', at);
  commands = reinterpret_cast<HANDLE>(std::stoull(line.substr(at + 28, comma - at - 28)));
  answers = reinterpret_cast<HANDLE>(std::stoull(line.substr(comma + 1)));
  return true;
}

// The address after --app= on the command line: the app window's first page.
std::string appWindowPage() {
  std::string line = ::GetCommandLineA();
  size_t at = line.find("--app=");
  if (at == std::string::npos) return "";
  return line.substr(at + 6, line.find(' ', at) - at - 6);
}

json targets() {
  json app = {{"type", "page"}, {"targetId", "T1"}, {"url", appWindowPage()}, {"title", ""}};
  if (mode != L"two-pages") return json::array({app});
  json welcome = {{"type", "page"}, {"targetId", "T0"}, {"url", "edge://welcome/"}, {"title", "Welcome to Microsoft Edge"}};
  return json::array({welcome, app});
}

constexpr const wchar_t* kCopyRunning = L"Local\\StandinCopyRunning";

// A copy of this program without the pipe, in the job that holds this one, as Edge starts one.
// Returns once the copy runs.
void relaunchWithoutThePipe() {
  ::SetEnvironmentVariableW(L"STANDIN_MODE", L"copy");
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --copy";
  STARTUPINFOW startup{sizeof startup};
  PROCESS_INFORMATION started{};
  bool ok = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started);
  say(ok ? "relaunched itself without the pipe" : "could not relaunch itself");
  if (!ok) return;
  for (int i = 0; i < 100; ++i) {
    if (HANDLE copy = ::OpenMutexW(SYNCHRONIZE, FALSE, kCopyRunning)) {
      ::CloseHandle(copy);
      break;
    }
    ::Sleep(50);
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
}

// Returns false once the test is over.
bool handle(const json& call) {
  std::string method = call.value("method", "");
  if (method == "Browser.getVersion") {
    answer(call, {{"product", "StandIn/1.0"}});
  } else if (method == "Target.getTargets") {
    answer(call, {{"targetInfos", targets()}});
  } else if (method == "Target.attachToTarget") {
    answer(call, {{"sessionId", "S1"}});
    std::string target = call["params"].value("targetId", "");
    say("attached to: " + std::string(target == "T1" ? "the app window" : "another page (" + target + ")"));
  } else if (method == "Page.getFrameTree") {
    answer(call, {{"frameTree", {{"frame", {{"id", "F1"}, {"url", "data:text/html,"}}}}}});
  } else if (method == "Browser.getWindowForTarget") {
    answer(call, {{"windowId", 1}});
  } else if (method == "Page.navigate") {
    answer(call, {{"frameId", "F1"}});
    if (call["params"].value("url", "") == kHomeURL)
      event("Fetch.requestPaused", {{"requestId", "R1"}, {"request", {{"url", kHomeURL}}}});
  } else if (method == "Fetch.fulfillRequest") {
    answer(call, json::object());
    const json& params = call["params"];
    std::string page = decodeBase64(params.value("body", ""));
    say("home page: " + std::to_string(params.value("responseCode", 0)) +
        (page.find("<html") != std::string::npos ? " html" : " not html"));
    event("Page.frameNavigated", {{"frame", {{"id", "F1"}, {"url", kHomeURL}}}});
    event("Runtime.executionContextCreated",
          {{"context", {{"id", 1}, {"origin", "https://formiqa.invalid"}, {"uniqueId", "U1"}, {"name", "formiqa"},
                        {"auxData", {{"frameId", "F1"}, {"isDefault", false}, {"type", "isolated"}}}}}});
    event("Runtime.bindingCalled", {{"name", "__appPost"}, {"executionContextId", 1},
                                    {"payload", json{{"t", "call"}, {"id", 7}, {"name", "boot"}}.dump()}});
  } else if (method == "Runtime.evaluate") {
    std::string expression = call["params"].value("expression", "");
    if (expression.find("screen.availWidth") != std::string::npos) {
      answer(call, {{"result", {{"type", "object"}, {"value", {0, 0, 1920, 1040}}}}});
    } else if (expression.find("{t:'resolve',id:7,") != std::string::npos) {
      answer(call, {{"result", {{"type", "undefined"}}}});
      bool ok = expression.find("ok:true") != std::string::npos;
      bool toTheAsker = call["params"].value("uniqueContextId", "") == "U1";
      say(std::string("boot answer: ") + (ok && toTheAsker ? "ok" : ok ? "sent to another page" : "failed"));
      size_t outDir = expression.find("\"outDir\":");
      say("outDir: " + (outDir == std::string::npos ? std::string("none") : expression.substr(outDir + 9, expression.find(',', outDir) - outDir - 9)));
      return false;
    } else {
      answer(call, {{"result", {{"type", "undefined"}}}});
    }
  } else {
    answer(call, json::object());
  }
  return true;
}

}  // namespace

int main() {
  report.open(std::filesystem::path(_wgetenv(L"STANDIN_REPORT")), std::ios::binary | std::ios::app);
  if (const wchar_t* set = _wgetenv(L"STANDIN_MODE")) mode = set;
  say("command line: " + formiqa::utf8(::GetCommandLineW()));
  // The copy holds a name while it runs, for the next start to look for.
  if (mode == L"copy") {
    HANDLE running = ::CreateMutexW(nullptr, FALSE, kCopyRunning);
    say("the copy runs");
    ::Sleep(INFINITE);
    ::CloseHandle(running);
  }
  if (mode == L"relaunch") {
    std::filesystem::path marker = std::filesystem::path(_wgetenv(L"STANDIN_REPORT")).concat(L".relaunched");
    if (!std::filesystem::exists(marker)) {
      std::ofstream(marker) << "1";
      relaunchWithoutThePipe();
      return 0;
    }
    HANDLE copy = ::OpenMutexW(SYNCHRONIZE, FALSE, kCopyRunning);
    say(std::string("the copy still runs: ") + (copy ? "yes" : "no"));
    if (copy) ::CloseHandle(copy);
  }
  if (!handlesFromCommandLine()) {
    say("no --remote-debugging-io-pipes");
    return 2;
  }
  // The same pipe given the older way, as the C runtime's descriptors 3 and 4.
  bool descriptors = _get_osfhandle(3) == reinterpret_cast<intptr_t>(commands) &&
                     _get_osfhandle(4) == reinterpret_cast<intptr_t>(answers);
  say(std::string("descriptors 3 and 4: ") + (descriptors ? "the pipe" : "not the pipe"));

  std::string pending;
  char buffer[65536];
  if (mode == L"silent") {
    for (DWORD n = 0; ::ReadFile(commands, buffer, sizeof buffer, &n, nullptr) && n > 0;) {
    }
    say("silent: the pipe closed");
    return 0;
  }
  for (DWORD n = 0; ::ReadFile(commands, buffer, sizeof buffer, &n, nullptr) && n > 0;) {
    pending.append(buffer, n);
    for (size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1)) {
      json call = json::parse(pending.substr(0, end), nullptr, false);
      if (call.is_object() && !handle(call) && !_wgetenv(L"STANDIN_STAY")) {
        say("closing the pipe");
        return 0;
      }
    }
  }
  say("formiqa.exe closed the pipe first");
  return 3;
}
