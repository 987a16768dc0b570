#pragma once
// The one shared object of the native side. Created once at start-up, shared by reference with
// every handler, the re-read task and the watcher threads; each mutable slot has its own lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/background_worker.hpp"
#include "app/bounded_queue.hpp"
#include "app/broadcast.hpp"
#include "app/document_event.hpp"
#include "app/open_document.hpp"
#include "app/render_cache_entry.hpp"
#include "app/slot.hpp"
#include "settings/history.hpp"
#include "settings/settings.hpp"

namespace sorvel {

class Runtime;

using ReloadQueue = BoundedQueue<ReloadRequest>;

// Shared stop flag of a watcher thread; setting it asks the thread to end.
struct WatcherHandle {
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  void request_stop() const { stop->store(true); }
};

struct AppState {
  static constexpr std::size_t kEventCapacity = 16;
  static constexpr std::size_t kReloadCapacity = 16;
  static constexpr std::size_t kRenderCacheCapacity = 8;
  // Small documents fill the eight entries; a few large ones would hold gigabytes, were they not
  // kept packed.
  static constexpr std::size_t kRenderCacheBytes = 48 << 20;

  // Reads config.json and history.json from `data_dir` (defaults when missing or invalid) and
  // starts the re-read task of the current document on `runtime`. Never fails.
  static std::shared_ptr<AppState> create(std::string token, std::filesystem::path data_dir,
                                          Runtime& runtime);

  const std::string token;
  const std::filesystem::path data_dir;
  const std::chrono::milliseconds reload_delay{150};

  Broadcast<DocumentEvent> document_events{kEventCapacity};
  ReloadQueue::Sender reload_requests;

  SharedSlot<Settings> settings;
  // Held by each settings update across its write of config.json, so that updates apply one at a
  // time while readers of `settings` go on (update_settings.hpp).
  std::mutex settings_writer;
  ExclusiveSlot<History> history;
  SharedSlot<std::shared_ptr<const OpenDocument>> document;  // null until the first open
  std::atomic<std::uint64_t> version_counter{0};
  ExclusiveSlot<std::optional<WatcherHandle>> watcher;
  ExclusiveSlot<std::vector<RenderCacheEntry>> render_cache;  // least recently used first
  SharedSlot<std::optional<std::filesystem::path>> opened_folder;
  // Packs large renderings for the cache after they are answered with; its jobs use the slots
  // above, so it is destroyed before them.
  BackgroundWorker cache_packer;

  AppState(std::string token, std::filesystem::path data_dir, ReloadQueue::Sender reload_sender,
           Settings settings, History history);
};

}  // namespace sorvel
