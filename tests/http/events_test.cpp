// The change-event stream: what a connected page is told, and when.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <regex>
#include <thread>

#include "document_fixture.hpp"
#include "server/routes/events.hpp"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// An event as the tests compare it. Equality covers both name and data, so comparing whole vectors
// also catches a duplicate, missing or reordered event.
struct SseEvent {
  std::string name;
  json data;
  bool operator==(const SseEvent&) const = default;
};

// Events (and ": ping" comments, as name ":") in the order they came.
std::vector<SseEvent> parse_events(const std::string& wire) {
  std::vector<SseEvent> events;
  // Groups 1 and 2 hold an event's name and data, group 3 a ping; a match fills one side of the
  // alternative or the other. The iterator searches rather than matching from the start, so
  // response headers and other text between events are skipped. In this grammar "." stops at a
  // line end, which keeps the data to one line, and json::parse throws if that line is not JSON.
  static const std::regex pattern(R"(event: (\w+)\r?\ndata: (.*)\r?\n|(: ping)\r?\n)");
  for (std::sregex_iterator it(wire.begin(), wire.end(), pattern), end; it != end; ++it) {
    if ((*it)[3].matched)
      events.push_back({":", nullptr});
    else
      events.push_back({(*it)[1], json::parse((*it)[2].str())});
  }
  return events;
}

class EventStreamTest : public DocumentService {
 protected:
  // Listens on /events for `duration` while `action` runs once the subscription is in place.
  std::string listen(std::chrono::milliseconds duration, const std::function<void()>& action,
                     std::string target = {}) {
    if (target.empty()) target = "/events?token=" + service.token();
    // Taken before the client connects, so that any change in the count shows the new
    // subscription.
    const auto subscribers = service.state().document_events.subscriber_count();
    // The async policy starts the client right away. A deferred task would not run until get(),
    // and the action would then happen with nobody connected.
    auto wire = std::async(std::launch::async, [&] {
      return receive_for(service.port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", duration);
    });
    // Polls for at most about one second (200 times 5 ms). After that the action runs anyway, and
    // a missing subscription shows up as missing events.
    for (int i = 0; i < 200 && service.state().document_events.subscriber_count() == subscribers; ++i)
      std::this_thread::sleep_for(5ms);
    // Runs on the test's own thread while the client is still receiving, so whatever the action
    // causes has to arrive within `duration`.
    action();
    return wire.get();
  }
};

TEST_F(EventStreamTest, OpeningSendsOneChange) {
  const auto file = docs.write("a.md", "# A\n");
  const auto wire = listen(400ms, [&] { open_ok(file); });
  // Without a blank line find() gives npos, and substr() then keeps the whole text.
  std::string head = wire.substr(0, wire.find("\r\n\r\n"));
  // Header names are case-insensitive. The cast to unsigned char is needed because tolower() is
  // undefined for negative values.
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(head.starts_with("http/1.1 200 ok"));
  EXPECT_NE(head.find("content-type: text/event-stream"), std::string::npos);
  EXPECT_NE(head.find("cache-control: no-cache"), std::string::npos);
  // Checks the exact bytes, including the closing blank line, which parse_events does not insist
  // on.
  EXPECT_NE(wire.find("event: document_changed\ndata: {\"version\":1}\n\n"), std::string::npos);
  EXPECT_EQ(parse_events(wire), (std::vector<SseEvent>{{"document_changed", {{"version", 1}}}}));
}

TEST_F(EventStreamTest, SaveSendsOneChangeAndTheWatcherNone) {
  const auto file = docs.write("a.md", "# A\n");
  // Opened before listening, so version 1 is not part of the stream and the save is expected as
  // version 2.
  const auto opened = open_ok(file);
  // The window stays open well after the save, so a second event from the watcher for the same
  // write would lengthen the list and fail the comparison.
  const auto wire = listen(900ms, [&] {
    auto reply =
        post("/api/save",
             {{"path", file.string()}, {"content", "# B\n"}, {"expectedModifiedAt", opened["modifiedAt"]}});
    EXPECT_EQ(reply.status, 200u);
  });
  EXPECT_EQ(parse_events(wire), (std::vector<SseEvent>{{"document_changed", {{"version", 2}}}}));
}

TEST_F(EventStreamTest, ChangesOnDiskAndDeletionAreAnnounced) {
  const auto file = docs.write("a.md", "# A\n");
  open_ok(file);
  const auto wire = listen(1500ms, [&] {
    docs.write("a.md", "# Changed\n");
    // Keeps the two changes apart. If the removal followed at once, the watcher might find only
    // the missing file and never announce version 2.
    std::this_thread::sleep_for(600ms);
    fs::remove(file);
  });
  EXPECT_EQ(
      parse_events(wire),
      (std::vector<SseEvent>{{"document_changed", {{"version", 2}}},
                             {"document_error", {{"message", "path does not exist: " + file.string()}}}}));
  EXPECT_EQ(body(get("/api/document"))["title"], "Changed");  // the last content stays
}

TEST_F(EventStreamTest, RefusedWithoutTheToken) {
  // Calls receive_for directly, because listen() would wait out its whole poll for a subscription
  // that a refused request never makes.
  const auto wire = receive_for(service.port(), "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 500ms);
  EXPECT_TRUE(wire.starts_with("HTTP/1.1 401"));
  EXPECT_EQ(wire.find("text/event-stream"), std::string::npos);
}

TEST_F(EventStreamTest, DisconnectDropsTheSubscription) {
  const auto before = service.state().document_events.subscriber_count();
  listen(200ms, [] {});
  // The service notices the hang-up in its own time, so the count gets up to half a second (100
  // times 5 ms) to fall back.
  for (int i = 0; i < 100 && service.state().document_events.subscriber_count() != before; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(service.state().document_events.subscriber_count(), before);
}

TEST_F(EventStreamTest, QuietConnectionGetsAPingAfter15Seconds) {
  const auto file = docs.write("a.md", "x");
  // Declared outside the action because the future of std::async blocks in its destructor. As a
  // local of the lambda it would hold the action up until the second client had finished.
  std::future<std::string> late;
  // The first connection sees an event after 1 s, so its ping is due at 16 s, after it hangs up.
  const auto early = listen(15700ms, [&] {
    std::this_thread::sleep_for(1s);
    open_ok(file);
    late = std::async(std::launch::async, [&] {
      return receive_for(service.port(),
                         "GET /events?token=" + service.token() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                         15500ms);
    });
  });
  EXPECT_EQ(parse_events(early), (std::vector<SseEvent>{{"document_changed", {{"version", 1}}}}));
  // The second one connected after that event and heard nothing else for 15 s.
  EXPECT_EQ(parse_events(late.get()), (std::vector<SseEvent>{{":", nullptr}}));
}

// A stalled client's stream is not read while events keep coming; once it reads again it gets
// at most the last 16.
TEST(EventStreamLag, StalledClientGetsAtMostTheLastSixteen) {
  // Room for 16 events. The subscription is taken before the sends below, and nothing reads from
  // it until all 20 are out, so versions 1 to 4 are pushed out and 5 to 20 remain.
  Broadcast<DocumentEvent> channel(16);
  auto stream = server::make_event_stream(channel.subscribe());
  for (std::uint64_t v = 1; v <= 20; ++v) channel.send(DocumentChanged{v});
  boost::asio::io_context io;
  auto delivered = boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<std::string> {
        std::string all;
        // Asks for exactly as many events as are left; one more call would have nothing ready and
        // would have to wait.
        for (int i = 0; i < 16; ++i) all += *co_await stream->next();
        co_return all;
      },
      boost::asio::use_future);
  // Bounds the wait. The readiness check that follows keeps get() from blocking forever if the
  // coroutine is still suspended.
  io.run_for(2s);
  ASSERT_EQ(delivered.wait_for(0s), std::future_status::ready);
  std::vector<SseEvent> expected;
  for (std::uint64_t v = 5; v <= 20; ++v) expected.push_back({"document_changed", {{"version", v}}});
  EXPECT_EQ(parse_events(delivered.get()), expected);
}

}  // namespace
}  // namespace sorvel::test
