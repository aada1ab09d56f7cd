#pragma once
// A value and the mutex that guards it. The value is reachable only through lock(), whose handle
// holds the mutex for as long as it lives: `app.lockState()->tool = "dl";` locks for that statement,
// `auto state = issue.lockState();` until the end of the block.
#include <mutex>

namespace formiqa {

template <class Value>
class Locked {
 public:
  Locked(std::mutex& mu, Value& value) : lock_(mu), value_(value) {}
  Value* operator->() const { return &value_; }
  Value& operator*() const { return value_; }

 private:
  std::unique_lock<std::mutex> lock_;
  Value& value_;
};

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked<T> lock() { return {mu_, value_}; }
  Locked<const T> lock() const { return {mu_, value_}; }

 private:
  mutable std::mutex mu_;
  T value_{};
};

}  // namespace formiqa
