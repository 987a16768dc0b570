/*
 * Runs a detached thread that waits on inotify for changes in the document's directory and asks
 * for a reload once they settle. Each pass polls, drains the queue into a Batch, has
 * translate_inotify turn the records into events and is_relevant sift them, then pushes a deadline
 * back or, once it is due, calls request_reload. Watching the directory instead of the file keeps
 * the watch working when the document is replaced by a rename.
 */
#include "file/watcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "util/normalize_path.hpp"
#include "util/unique_fd.hpp"

namespace sorvel {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool is_relevant(const NotifierEvent& event) {
  switch (event.kind) {
    case NotifierEvent::Kind::creation:
    case NotifierEvent::Kind::removal:
    case NotifierEvent::Kind::modify_data:
    case NotifierEvent::Kind::modify_metadata:
    case NotifierEvent::Kind::modify_other:
      return true;
    case NotifierEvent::Kind::modify_name:
      // translate_inotify reports a lone half as a removal or creation, so this turns away no
      // rename it produces.
      return event.rename == NotifierEvent::RenameMode::both;
    case NotifierEvent::Kind::access:
      return false;
  }
  return false;
}

std::vector<NotifierEvent> translate_inotify(std::span<const InotifyRecord> records, const fs::path& dir) {
  using Kind = NotifierEvent::Kind;
  std::vector<NotifierEvent> events;
  // Marks arrivals already reported with their departure, which would otherwise show up again as
  // creations. "Moved from a" and "moved to b", both with cookie 7, give one event with the paths
  // a and b.
  std::vector<bool> paired(records.size(), false);
  auto path_of = [&](const InotifyRecord& r) { return r.name.empty() ? dir : dir / r.name; };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const InotifyRecord& r = records[i];
    if (paired[i]) continue;
    if (r.mask & IN_MOVED_FROM) {
      // Searches forward only, as inotify queues the departure before the arrival. Halves that
      // land in separate batches become a removal and a creation, both of which are relevant.
      auto partner = std::find_if(
          records.begin() + static_cast<std::ptrdiff_t>(i) + 1, records.end(),
          [&](const InotifyRecord& o) { return (o.mask & IN_MOVED_TO) && o.cookie == r.cookie; });
      if (partner != records.end()) {
        paired[static_cast<std::size_t>(partner - records.begin())] = true;
        events.push_back(
            {Kind::modify_name, NotifierEvent::RenameMode::both, {path_of(r), path_of(*partner)}});
      } else {
        events.push_back({Kind::removal, NotifierEvent::RenameMode::none, {path_of(r)}});
      }
    } else if (r.mask & IN_MOVED_TO) {
      events.push_back({Kind::creation, NotifierEvent::RenameMode::none, {path_of(r)}});
    } else if (r.mask & IN_CREATE) {
      events.push_back({Kind::creation, NotifierEvent::RenameMode::none, {path_of(r)}});
    } else if (r.mask & IN_DELETE) {
      events.push_back({Kind::removal, NotifierEvent::RenameMode::none, {path_of(r)}});
    } else if (r.mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
      // A closed writer marks the end of a write, so the quiet period starts after it.
      events.push_back({Kind::modify_data, NotifierEvent::RenameMode::none, {path_of(r)}});
    } else if (r.mask & IN_ATTRIB) {
      events.push_back({Kind::modify_metadata, NotifierEvent::RenameMode::none, {path_of(r)}});
    } else if (r.mask & (IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE)) {
      events.push_back({Kind::access, NotifierEvent::RenameMode::none, {path_of(r)}});
    }
  }
  return events;
}

namespace {

// Upper limit of one poll, and so of how long a set stop flag goes unnoticed while the thread
// waits there.
constexpr auto kWakeInterval = std::chrono::milliseconds(100);
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO;

struct Batch {
  std::vector<InotifyRecord> records;
  bool overflowed = false;  // the kernel dropped events
  bool watch_gone = false;  // the directory was removed or unmounted
};

// Everything that can be read without blocking.
Batch read_available(int fd) {
  Batch batch;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: drained; errors are ignored like any notifier error
    for (ssize_t offset = 0; offset < n;) {
      // Copied out because the records vary in length and are read from a plain byte buffer.
      inotify_event header;
      std::memcpy(&header, buffer + offset, sizeof header);
      const char* name = buffer + offset + sizeof header;
      offset += static_cast<ssize_t>(sizeof header + header.len);
      if (header.mask & IN_Q_OVERFLOW) batch.overflowed = true;
      if (header.mask & IN_IGNORED) batch.watch_gone = true;
      if (header.mask & (IN_Q_OVERFLOW | IN_IGNORED)) continue;
      // The length in the header includes padding NULs, so the name ends at the first NUL; a
      // length of 0 gives the empty name.
      batch.records.push_back({header.mask, header.cookie, std::string(name, ::strnlen(name, header.len))});
    }
  }
  return batch;
}

void run_watcher(const WatcherOptions& options) {
  pthread_setname_np(pthread_self(), "sorvel-watcher");
  const fs::path dir = options.document.has_parent_path() ? options.document.parent_path() : options.document;
  UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd || ::inotify_add_watch(fd.get(), dir.c_str(), kWatchMask) < 0) return;

  // Both sides of the comparison go through normalize_path, so that spelling differences it
  // removes cannot hide a match.
  const fs::path document = normalize_path(options.document);
  auto concerns_document = [&](const NotifierEvent& event) {
    return is_relevant(event) &&
           std::ranges::any_of(event.paths, [&](const fs::path& p) { return normalize_path(p) == document; });
  };

  // Empty while no reload is pending.
  std::optional<Clock::time_point> deadline;
  bool watch_gone = false;
  // Nobody can set the flag any more once this thread holds the last reference to it.
  while (!options.stop->load() && options.stop.use_count() > 1) {
    auto wait = kWakeInterval;
    if (deadline && *deadline > Clock::now())
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()));
    pollfd pfd{fd.get(), POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(wait.count())) > 0) {
      Batch batch = read_available(fd.get());
      // Kept across passes, because the kernel reports the end of the watch once.
      watch_gone |= batch.watch_gone;
      const auto events = translate_inotify(batch.records, dir);
      // Dropped events may have concerned the document, so an overflow counts as a change. With a
      // quiet period of 150 ms, changes at 0 and 100 ms lead to one request at about 250 ms.
      if (batch.overflowed || std::ranges::any_of(events, concerns_document))
        deadline = Clock::now() + options.quiet_period;  // a later change postpones the request
    }
    // Checked after every pass, so a busy directory cannot hold a due request back.
    if (deadline && Clock::now() >= *deadline) {
      // May block; changes made meanwhile wait in the inotify queue and are read on the next pass.
      if (!options.request_reload()) return;
      deadline.reset();
    }
    // No more events can come, but a pending request is still sent before the thread ends.
    if (watch_gone && !deadline) return;
  }
}

}  // namespace

std::expected<void, std::error_code> start_watcher(WatcherOptions options) {
  try {
    // The thread owns its options, including one reference to `stop`, which is why run_watcher
    // compares the count with 1. A failed start throws here and is returned as an error code.
    std::thread(run_watcher, std::move(options)).detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(e.code());
  }
}

}  // namespace sorvel
