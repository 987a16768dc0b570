// /events fan-out: 1 000 connected pages, one set_document, and the time until each of them has
// the "document_changed" event (target: all within 50 ms). Reference, measured in the same run on
// the same machine: one thread writing the same event bytes straight to 1 000 connected loopback
// sockets, read by the same receiving loop — what delivering 1 000 messages costs at the least.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/current_document.hpp"
#include "support/in_process_service.hpp"

namespace {

using Clock = std::chrono::steady_clock;

int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed socket() leaves fd at -1, and connect then fails on it too, so both errors reach the
  // caller as -1.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits until every socket has received `marker`; the arrival time of each, in milliseconds after
// `start` (which the caller sets just before causing the event).
std::vector<double> arrivals(const std::vector<int>& fds, const std::string& marker,
                             const Clock::time_point& start, std::promise<void>& ready) {
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // Each event carries the index into fds rather than the descriptor, so a wakeup leads straight
    // to the matching entries of seen and times.
    epoll_event event{.events = EPOLLIN, .data = {.u64 = i}};
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fds[i], &event);
  }
  std::vector<std::string> seen(fds.size());
  // -1 marks a socket whose marker has not arrived; summarise counts and removes exactly this
  // value.
  std::vector<double> times(fds.size(), -1);
  std::size_t remaining = fds.size();
  ready.set_value();
  epoll_event events[256];
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (remaining > 0 && Clock::now() < give_up) {
    // The 100 ms timeout lets the loop check its 10 s deadline even when no socket becomes
    // readable.
    const int n = ::epoll_wait(epoll, events, 256, 100);
    // One timestamp serves the whole batch and is taken before any recv, so the time spent reading
    // up to 256 sockets is not added to the later ones in that batch.
    const auto now = Clock::now();
    for (int k = 0; k < n; ++k) {
      const auto i = events[k].data.u64;
      char buffer[4096];
      const ssize_t got = ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
      // Bytes that follow the marker are still read but then ignored; counting a socket twice
      // would bring remaining to zero while others are still waiting.
      if (got <= 0 || times[i] >= 0) continue;
      // TCP may split an event between reads, so the pieces are joined before the search. Polling
      // is level-triggered, so anything beyond 4096 bytes is reported again.
      seen[i].append(buffer, static_cast<std::size_t>(got));
      if (seen[i].find(marker) != std::string::npos) {
        times[i] = std::chrono::duration<double, std::milli>(now - start).count();
        --remaining;
      }
    }
  }
  ::close(epoll);
  return times;
}

struct Figures {
  double median, p99, max;
  int missing;
};

// Takes its own copy, because it erases and sorts. Percentiles cover only the arrivals: with 1000
// of them, the median is element 500 and p99 element 990 of the sorted times.
Figures summarise(std::vector<double> times) {
  const int missing = static_cast<int>(std::count(times.begin(), times.end(), -1.0));
  std::erase(times, -1.0);
  std::sort(times.begin(), times.end());
  if (times.empty()) return {0, 0, 0, missing};
  return {times[times.size() / 2], times[times.size() * 99 / 100], times.back(), missing};
}

// Starts the receiver on its own thread, waits until its sockets are registered, then stamps start
// and runs cause, so everything cause does counts towards the times.
template <class Cause>
Figures measure(const std::vector<int>& receivers, const std::string& marker, Cause&& cause) {
  Clock::time_point start;
  std::promise<void> ready;
  auto waiting = ready.get_future();
  // The async policy is required: a deferred task would not run before result.get(), and
  // waiting.wait() would block forever. The lambda refers to locals, which stay alive because
  // get() returns only once arrivals has finished.
  auto result = std::async(std::launch::async, [&] { return arrivals(receivers, marker, start, ready); });
  waiting.wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the receiver sits in epoll_wait
  start = Clock::now();
  cause();
  return summarise(result.get());
}

void print(const char* what, const Figures& f) {
  fmt::print("  {}: median {:.2f} ms, p99 {:.2f} ms, last {:.2f} ms{}\n", what, f.median, f.p99, f.max,
             f.missing ? fmt::format(" ({} never arrived)", f.missing) : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int subscribers = argc > 1 ? std::atoi(argv[1]) : 1000;  // pages to connect
  rlimit limit{};
  // Every subscriber takes three descriptors here (page, reader, writer), so 1000 of them need
  // 3000, above the common soft limit of 1024.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  sorvel::test::InProcessService service;
  auto& state = service.state();
  const auto file = service.data_dir() / "doc.md";
  std::ofstream(file) << "# Fan-out\n\ntext\n";
  if (!sorvel::open_document(state, file, std::nullopt)) return 0;

  std::vector<int> pages;
  const std::string request = "GET /events?token=" + service.token() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < subscribers; ++i) {
    const int fd = connect_loopback(service.port());
    // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising SIGPIPE,
    // which would end the process.
    if (fd < 0 || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
      fmt::print("could only connect {} pages\n", i);
      return 0;
    }
    pages.push_back(fd);
  }
  // Sending the request does not mean the page is subscribed yet, so this polls the count for up
  // to 500 times 10 ms, about 5 s.
  for (int i = 0; i < 500 && state.document_events.subscriber_count() < static_cast<std::size_t>(subscribers); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int fd : pages) {  // drop the response heads
    char buffer[4096];
    // Reads until nothing is pending, so that old bytes do not wake the receiver in the first
    // round.
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }

  // The reference: 1 000 connected loopback pairs written to by one thread.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so the kernel picks a free one at bind; getsockname then reads it back for
  // the connects.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, subscribers);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> writers, readers;
  for (int i = 0; i < subscribers; ++i) {
    readers.push_back(connect_loopback(ntohs(address.sin_port)));
    // The kernel completes a loopback connect through the listen backlog, so one thread can
    // connect first and accept afterwards without deadlock.
    writers.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  }

  const std::string wire = "event: document_changed\ndata: {\"version\":1}\n\n";
  Figures ours{}, reference{};
  for (int round = 0; round < 5; ++round) {
    const auto version = state.version_counter.load() + 1;
    // Doubled braces print as single ones. The closing brace belongs to the marker, so version 1
    // does not match inside version 12. A match needs set_document to raise the counter by exactly
    // one.
    const std::string marker = fmt::format("data: {{\"version\":{}}}", version);
    // load_document runs inside the cause, so reading the file is part of the measured time.
    const auto o =
        measure(pages, marker, [&] { sorvel::set_document(state, sorvel::load_document(file).value()); });
    const auto r = measure(readers, "document_changed", [&] {
      for (int fd : writers) ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
    });
    // The figures start at zero, which would beat any real round, so round 0 is taken
    // unconditionally. Rounds are compared by last arrival, and all figures of the chosen one are
    // kept together.
    if (round == 0 || o.max < ours.max) ours = o;
    if (round == 0 || r.max < reference.max) reference = r;
  }
  fmt::print("/events fan-out to {} subscribers, best of 5 rounds:\n", subscribers);
  print("sorvel, from set_document", ours);
  print(fmt::format("reference, one thread writing to {} loopback sockets", subscribers).c_str(), reference);
  // The floor of 0.001 ms avoids a division by zero. A last arrival at 25 ms prints 0.50x of the
  // budget.
  fmt::print("  ratio of the last arrival to the reference: {:.2f}; against the 50 ms budget: {:.2f}x\n",
             ours.max / std::max(reference.max, 1e-3), ours.max / 50.0);
  for (int fd : pages) ::close(fd);
  for (int fd : writers) ::close(fd);
  for (int fd : readers) ::close(fd);
  ::close(listener);
}
