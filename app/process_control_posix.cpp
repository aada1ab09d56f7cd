#include "app/process_control.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace formiqa {

namespace {

sigset_t endSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

}  // namespace

// The end signals are blocked in every thread (threads inherit the mask) and taken by sigwait.
void prepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t signals = endSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void onEndRequest(std::function<void()> close) {
  std::thread([close = std::move(close)] {
    sigset_t signals = endSignals();
    int received;
    if (sigwait(&signals, &received) == 0) close();
  }).detach();
}

}  // namespace formiqa
