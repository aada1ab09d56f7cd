#pragma once
// What the process sets up before anything else runs, and how a request to end reaches it.
#include <functional>

namespace formiqa {

// Called first in main, before any thread starts.
void prepareProcess();

// Calls `close` (on a thread of its own) when the system or the clerk asks Formiqa to end:
// SIGTERM, SIGINT or SIGHUP on Linux, Ctrl+C or the console closing on Windows.
void onEndRequest(std::function<void()> close);

}  // namespace formiqa
