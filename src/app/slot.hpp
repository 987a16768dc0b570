#pragma once
// Lock-guarded slots of the application state. Readers copy what they need under the lock and
// work on the copy; nothing slow happens while a slot is locked.
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace sorvel {

template <class T>
class SharedSlot {  // readers-writer lock
 public:
  SharedSlot() = default;
  explicit SharedSlot(T value) : value_(std::move(value)) {}

  T get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }
  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(f)(std::as_const(value_));
  }
  template <class F>
  decltype(auto) write(F&& f) {
    std::unique_lock lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
};

template <class T>
class ExclusiveSlot {  // mutual-exclusion lock
 public:
  ExclusiveSlot() = default;
  explicit ExclusiveSlot(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace sorvel
