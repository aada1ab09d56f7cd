#pragma once
// Small waiting primitives shared by the step runner and the page tracking.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace formiqa {

using Clock = std::chrono::steady_clock;

// Released once; every waiter wakes, and later waiters do not wait at all.
class OneShotSignal {
 public:
  void release() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
  }
  // True when released before the deadline.
  bool waitUntil(Clock::time_point deadline) {
    std::unique_lock lock(m_);
    return cv_.wait_until(lock, deadline, [&] { return released_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;
};

// Holds at most one result: the first one put in stays, later ones are dropped, putting never blocks.
template <class T>
class ResultSlot {
 public:
  void put(T value) {
    {
      std::lock_guard lock(m_);
      if (value_) return;
      value_ = std::move(value);
    }
    cv_.notify_all();
  }
  std::optional<T> waitUntil(Clock::time_point deadline) {
    std::unique_lock lock(m_);
    cv_.wait_until(lock, deadline, [&] { return value_.has_value(); });
    return value_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

}  // namespace formiqa
