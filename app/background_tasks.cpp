/*
 * Runs each task on its own thread, joins finished threads when another starts, and on destruction
 * wakes pauses and joins the rest.
 */
#include "app/background_tasks.h"

namespace formiqa {

BackgroundTasks::~BackgroundTasks() {
  std::list<Task> all;
  {
    std::lock_guard lock(m_);
    shuttingDown_ = true;
  }
  shutdownCv_.notify_all();
  // Tasks may start others while finishing; join until none is left.
  for (;;) {
    {
      std::lock_guard lock(m_);
      if (tasks_.empty()) break;
      // Splicing keeps each node in place, so a running thread's slot reference stays valid; the
      // joins run unlocked because ending tasks need m_.
      all.splice(all.end(), tasks_);
    }
    for (Task& task : all)
      if (task.thread.joinable()) task.thread.join();
    all.clear();
  }
}

void BackgroundTasks::start(std::function<void()> task) {
  std::lock_guard lock(m_);
  reapFinishedLocked();
  Task& slot = tasks_.emplace_back();
  slot.thread = std::thread([this, &slot, task = std::move(task)] {
    task();
    std::lock_guard done(m_);
    slot.finished = true;
  });
}

void BackgroundTasks::reapFinishedLocked() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->finished) {
      // The thread set finished under m_ as its last locked step, so joining while holding m_
      // cannot deadlock.
      it->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

bool BackgroundTasks::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(m_);
  return !shutdownCv_.wait_for(lock, duration, [&] { return shuttingDown_; });
}

}  // namespace formiqa
