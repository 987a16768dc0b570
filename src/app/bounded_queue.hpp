#pragma once
// A bounded multi-producer, single-consumer queue. A sender blocks while the queue is full; each
// side can tell when the other is gone (send fails once the receiver is dropped, receive ends once
// every sender is dropped and the queue is drained).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sorvel {

template <class T>
class BoundedQueue {
  struct Shared {
    explicit Shared(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::condition_variable not_full, not_empty;
    const std::size_t capacity;
    std::deque<T> items;
    std::size_t senders = 0;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    Sender(const Sender& other) : shared_(other.shared_) { attach(); }
    Sender& operator=(const Sender& other) {
      if (this != &other) {
        detach();
        shared_ = other.shared_;
        attach();
      }
      return *this;
    }
    Sender(Sender&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
    Sender& operator=(Sender&& other) noexcept {
      if (this != &other) {
        detach();
        shared_ = std::exchange(other.shared_, nullptr);
      }
      return *this;
    }
    ~Sender() { detach(); }

    // Blocks while full. False when the receiver is gone (the value is dropped).
    bool send(T value) {
      std::unique_lock lock(shared_->mutex);
      shared_->not_full.wait(lock, [&] {
        return !shared_->receiver_alive || shared_->items.size() < shared_->capacity;
      });
      if (!shared_->receiver_alive) return false;
      shared_->items.push_back(std::move(value));
      lock.unlock();
      shared_->not_empty.notify_one();
      return true;
    }

    bool receiver_alive() const {
      std::lock_guard lock(shared_->mutex);
      return shared_->receiver_alive;
    }

   private:
    friend class BoundedQueue;
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { attach(); }
    void attach() {
      if (!shared_) return;
      std::lock_guard lock(shared_->mutex);
      ++shared_->senders;
    }
    void detach() {
      if (!shared_) return;
      {
        std::lock_guard lock(shared_->mutex);
        --shared_->senders;
      }
      shared_->not_empty.notify_all();
      shared_.reset();
    }
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
      if (!shared_) return;
      {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
        shared_->items.clear();
      }
      shared_->not_full.notify_all();
    }

    // Blocks until a value arrives; nothing once every sender is gone and the queue is empty.
    std::optional<T> recv() { return recv_until(std::chrono::steady_clock::time_point::max()); }

    // Like recv, but gives up (returning nothing) after `timeout`; see senders_alive().
    std::optional<T> recv_for(std::chrono::steady_clock::duration timeout) {
      return recv_until(std::chrono::steady_clock::now() + timeout);
    }

    bool senders_alive() const {
      std::lock_guard lock(shared_->mutex);
      return shared_->senders > 0;
    }

   private:
    friend class BoundedQueue;
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::optional<T> recv_until(std::chrono::steady_clock::time_point deadline) {
      std::unique_lock lock(shared_->mutex);
      auto ready = [&] { return !shared_->items.empty() || shared_->senders == 0; };
      if (deadline == std::chrono::steady_clock::time_point::max())
        shared_->not_empty.wait(lock, ready);
      else
        shared_->not_empty.wait_until(lock, deadline, ready);
      if (shared_->items.empty()) return std::nullopt;
      T value = std::move(shared_->items.front());
      shared_->items.pop_front();
      lock.unlock();
      shared_->not_full.notify_one();
      return value;
    }
    std::shared_ptr<Shared> shared_;
  };

  static std::pair<Sender, Receiver> make(std::size_t capacity) {
    auto shared = std::make_shared<Shared>(capacity);
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace sorvel
