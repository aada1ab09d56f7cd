#include "app/process_control.h"

#include "app/environment.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

namespace formiqa {

namespace {

std::function<void()> closeRequested;

BOOL WINAPI onConsoleEvent(DWORD) {
  if (!closeRequested) return FALSE;
  closeRequested();
  return TRUE;
}

}  // namespace

// A GUI program has no console; with FORMIQA_DEBUG the log lines go to the console it was started
// from, when there is one.
void prepareProcess() {
  if (environmentVariable("FORMIQA_DEBUG").empty()) return;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::FILE* ignored = nullptr;
  ::freopen_s(&ignored, "CONOUT$", "w", stdout);
}

void onEndRequest(std::function<void()> close) {
  closeRequested = std::move(close);
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace formiqa
