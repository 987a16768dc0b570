/*
 * Checks the two channels that pass values between threads. Broadcast hands a sent value to the
 * current subscribers and lets a slow one lose old values, while BoundedQueue makes the sender
 * wait instead of losing anything. The blocking tests use a second thread and short sleeps to let
 * it reach its waiting state before the main thread acts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/bounded_queue.hpp"
#include "app/broadcast.hpp"

namespace sorvel {
namespace {

using namespace std::chrono_literals;

// send returns how many subscribers it reached. A received variant holds a value at index 0 and a
// lag report at index 1.
TEST(Broadcast, SendWithoutSubscriberIsDropped) {
  Broadcast<int> channel(16);
  EXPECT_EQ(channel.send(1), 0u);
  auto sub = channel.subscribe();
  EXPECT_FALSE(sub.try_recv().has_value());  // earlier values are not replayed
  EXPECT_EQ(channel.send(2), 1u);
  auto got = sub.try_recv();
  ASSERT_TRUE(got && got->index() == 0);
  EXPECT_EQ(std::get<0>(*got), 2);
}

// With room for 16, sending 1 to 20 pushes out 1 to 4: the first receive reports 4 skipped, then 5
// to 20 follow.
TEST(Broadcast, LaggingSubscriberSkipsToOldestRetained) {
  Broadcast<int> channel(16);
  auto stalled = channel.subscribe();
  for (int i = 1; i <= 20; ++i) channel.send(i);
  auto first = stalled.try_recv();
  ASSERT_TRUE(first && first->index() == 1);
  EXPECT_EQ(std::get<1>(*first).skipped, 4u);
  std::vector<int> rest;
  while (auto next = stalled.try_recv()) rest.push_back(std::get<0>(*next));
  ASSERT_EQ(rest.size(), 16u);
  EXPECT_EQ(rest.front(), 5);
  EXPECT_EQ(rest.back(), 20);
}

TEST(Broadcast, NotifiesAndWakesWaiters) {
  Broadcast<int> channel(16);
  auto sub = channel.subscribe();
  std::atomic<int> notified{0};
  sub.on_send([&] { ++notified; });
  std::thread sender([&] {
    // Gives the main thread time to be waiting in recv_for before the value is sent.
    std::this_thread::sleep_for(20ms);
    channel.send(7);
  });
  auto got = sub.recv_for(5s);
  // Joined before the assertion, since leaving the test with a joinable thread would terminate the
  // program.
  sender.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<0>(*got), 7);
  EXPECT_EQ(notified.load(), 1);
  EXPECT_FALSE(sub.recv_for(10ms).has_value());
}

TEST(Broadcast, DroppedSubscriptionNoLongerCounts) {
  Broadcast<int> channel(4);
  {
    // Both subscriptions end with this scope, which must bring the count back to 0.
    auto a = channel.subscribe();
    auto b = channel.subscribe();
    EXPECT_EQ(channel.subscriber_count(), 2u);
  }
  EXPECT_EQ(channel.subscriber_count(), 0u);
  EXPECT_EQ(channel.send(1), 0u);
}

TEST(BoundedQueue, SenderBlocksWhileFull) {
  auto [tx, rx] = BoundedQueue<int>::make(16);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(tx.send(i));
  std::atomic<bool> sent{false};
  // The thread sends through its own copy of tx. The 17th value finds the queue full, so sent must
  // stay false until the first recv frees a slot.
  std::thread blocked([&, tx = tx]() mutable {
    tx.send(16);
    sent = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(rx.recv(), 0);
  blocked.join();
  EXPECT_TRUE(sent.load());
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(rx.recv(), i);
}

TEST(BoundedQueue, EachSideSeesTheOtherGo) {
  {
    auto [tx, rx] = BoundedQueue<int>::make(2);
    tx.send(1);
    { auto moved = std::move(tx); }  // last sender gone
    EXPECT_EQ(rx.recv(), 1);         // what was queued is still delivered
    EXPECT_FALSE(rx.recv().has_value());
    EXPECT_FALSE(rx.senders_alive());
  }
  {
    auto [tx, rx] = BoundedQueue<int>::make(1);
    tx.send(1);
    // The copy tx2 leaves the original tx usable for the checks after the receiver is gone.
    std::thread blocked([&, tx2 = tx]() mutable { EXPECT_FALSE(tx2.send(2)); });
    std::this_thread::sleep_for(20ms);
    { auto gone = std::move(rx); }  // wakes the blocked sender
    blocked.join();
    EXPECT_FALSE(tx.send(3));
    EXPECT_FALSE(tx.receiver_alive());
  }
}

TEST(BoundedQueue, ReceiveTimesOut) {
  auto [tx, rx] = BoundedQueue<int>::make(4);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rx.recv_for(30ms).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  // The sender still exists, so the empty result above came from the timeout and not from a closed
  // queue.
  EXPECT_TRUE(rx.senders_alive());
}

}  // namespace
}  // namespace sorvel
