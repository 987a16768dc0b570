#pragma once
// A multi-subscriber broadcast ring. Each subscriber has its own cursor; one that falls more than
// `capacity` events behind skips to the oldest event still retained and is told how many it lost.
// Sending with no subscriber drops the value.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace sorvel {

struct Lagged {
  std::uint64_t skipped;
};

template <class T>
class Broadcast {
  struct Shared;

 public:
  // What a receive yields: the next value, or a report that some were skipped.
  using Received = std::variant<T, Lagged>;

  class Subscription {
   public:
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&&) noexcept = default;
    ~Subscription() { unsubscribe(); }

    // Next value or lag report, or nothing when the subscriber is up to date.
    std::optional<Received> try_recv() {
      std::lock_guard lock(shared_->mutex);
      return take_locked();
    }

    // Waits at most `timeout` for the next value or lag report.
    std::optional<Received> recv_for(std::chrono::steady_clock::duration timeout) {
      std::unique_lock lock(shared_->mutex);
      shared_->ready.wait_for(lock, timeout, [&] { return cursor_ < shared_->next_seq; });
      return take_locked();
    }

    // `notify` runs on the sender's thread after every send, outside the channel lock; it must be
    // quick and must not call back into the channel. Replaces an earlier callback.
    void on_send(std::function<void()> notify) {
      std::lock_guard lock(shared_->mutex);
      notifier_->callback = std::move(notify);
    }

   private:
    friend class Broadcast;
    struct Notifier {
      std::function<void()> callback;
    };
    Subscription(std::shared_ptr<Shared> shared, std::uint64_t cursor)
        : shared_(std::move(shared)), cursor_(cursor), notifier_(std::make_shared<Notifier>()) {}

    std::optional<Received> take_locked() {
      Shared& s = *shared_;
      if (cursor_ >= s.next_seq) return std::nullopt;
      const std::uint64_t oldest = s.next_seq > s.capacity ? s.next_seq - s.capacity : 0;
      if (cursor_ < oldest) {
        Lagged lag{oldest - cursor_};
        cursor_ = oldest;
        return Received(std::in_place_index<1>, lag);
      }
      return Received(std::in_place_index<0>, s.ring[cursor_++ % s.capacity]);
    }

    void unsubscribe() {
      if (!shared_) return;
      std::lock_guard lock(shared_->mutex);
      std::erase_if(shared_->notifiers, [&](const auto& n) { return n.lock() == notifier_ || n.expired(); });
      --shared_->subscribers;
      shared_.reset();
    }

    std::shared_ptr<Shared> shared_;
    std::uint64_t cursor_;
    std::shared_ptr<Notifier> notifier_;
  };

  explicit Broadcast(std::size_t capacity) : shared_(std::make_shared<Shared>(capacity)) {}

  // Returns the number of subscribers that will see the value (0: it was dropped).
  std::size_t send(T value) {
    std::vector<std::shared_ptr<typename Subscription::Notifier>> to_notify;
    std::size_t receivers;
    {
      std::lock_guard lock(shared_->mutex);
      receivers = shared_->subscribers;
      if (receivers == 0) return 0;
      shared_->ring[shared_->next_seq % shared_->capacity] = std::move(value);
      ++shared_->next_seq;
      for (const auto& weak : shared_->notifiers)
        if (auto n = weak.lock(); n && n->callback) to_notify.push_back(std::move(n));
    }
    shared_->ready.notify_all();
    for (const auto& n : to_notify) n->callback();
    return receivers;
  }

  // A new subscriber sees only values sent after this call.
  Subscription subscribe() {
    std::lock_guard lock(shared_->mutex);
    ++shared_->subscribers;
    Subscription sub(shared_, shared_->next_seq);
    shared_->notifiers.push_back(sub.notifier_);
    return sub;
  }

  std::size_t subscriber_count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->subscribers;
  }

 private:
  struct Shared {
    explicit Shared(std::size_t cap) : capacity(cap), ring(cap) {}
    mutable std::mutex mutex;
    std::condition_variable ready;
    const std::size_t capacity;
    std::vector<T> ring;
    std::uint64_t next_seq = 0;
    std::size_t subscribers = 0;
    std::list<std::weak_ptr<typename Subscription::Notifier>> notifiers;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace sorvel
