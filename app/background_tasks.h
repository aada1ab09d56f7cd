#pragma once
// Background tasks of the application: one per command, per job and per scheduled push.
// On destruction every pause is cut short and every task is joined.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace formiqa {

class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  ~BackgroundTasks();

  void start(std::function<void()> task);

  // Waits the given time; false when the tasks are being shut down.
  bool pause(std::chrono::milliseconds duration);

 private:
  struct Task {
    std::thread thread;
    bool finished = false;
  };
  void reapFinishedLocked();

  std::mutex m_;
  std::condition_variable shutdownCv_;
  bool shuttingDown_ = false;
  std::list<Task> tasks_;
};

}  // namespace formiqa
