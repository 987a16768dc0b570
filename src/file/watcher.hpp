#pragma once
// Watches one document's directory and asks for a reload once changes to the document settle.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace sorvel {

// What the file-change notifier reports, independent of the system service behind it.
struct NotifierEvent {
  enum class Kind { creation, removal, modify_data, modify_metadata, modify_name, modify_other, access };
  enum class RenameMode { none, new_name, old_name, both, unspecified };
  Kind kind;
  RenameMode rename = RenameMode::none;
  std::vector<std::filesystem::path> paths;
};

// Creations, removals and modifications count; a rename counts only when it carries both names.
bool is_relevant(const NotifierEvent& event);

// One raw record read from inotify.
struct InotifyRecord {
  std::uint32_t mask;
  std::uint32_t cookie;
  std::string name;  // empty for events about the watched directory itself
};

// Turns a batch of inotify records for `dir` into notifier events. The two halves of a rename
// inside the directory, paired by their cookie, become one event with both names; a half without
// its partner (a move from or to another directory) is reported as a creation or a removal, so a
// file moved onto the document's name, or the document moved away, is never missed.
std::vector<NotifierEvent> translate_inotify(std::span<const InotifyRecord> records,
                                             const std::filesystem::path& dir);

// Blocks while the receiver is busy; false once nobody receives reload requests any more.
using ReloadSignal = std::function<bool()>;

struct WatcherOptions {
  std::filesystem::path document;  // canonical
  std::shared_ptr<std::atomic<bool>> stop;
  ReloadSignal request_reload;
  std::chrono::milliseconds quiet_period{150};
};

// Starts the thread "sorvel-watcher" and returns at once. The thread ends within 100 ms of `stop`
// being set or of every other holder of `stop` letting go of it, when the receiver is gone, and
// silently when the directory cannot be watched. Fails only when no thread can be started.
std::expected<void, std::error_code> start_watcher(WatcherOptions options);

}  // namespace sorvel
