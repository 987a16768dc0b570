#include "app/current_document.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <new>
#include <optional>
#include <thread>

#include "app/document_info.hpp"
#include "app/record_document_opened.hpp"
#include "app/render_for.hpp"
#include "app/runtime.hpp"
#include "file/watcher.hpp"
#include "util/log.hpp"
#include "util/memory_release.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

std::string cache_key(const LoadedDocument& loaded) {
  return loaded.path.string() + "|" + std::to_string(loaded.content_hash);
}

// The least recently used entries beyond the cache's bounds, taken out: more than its entries, or
// more than its bytes (the newest entry stays, however large).
std::vector<RenderCacheEntry> evict_beyond_bounds(std::vector<RenderCacheEntry>& cache) {
  std::size_t bytes = 0;
  for (const RenderCacheEntry& entry : cache) bytes += entry.bytes();
  std::size_t drop = 0;
  while (cache.size() - drop > AppState::kRenderCacheCapacity ||
         (bytes > AppState::kRenderCacheBytes && cache.size() - drop > 1))
    bytes -= cache[drop++].bytes();
  std::vector<RenderCacheEntry> evicted(
      std::make_move_iterator(cache.begin()),
      std::make_move_iterator(cache.begin() + static_cast<std::ptrdiff_t>(drop)));
  cache.erase(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(drop));
  return evicted;
}

// Puts `entry` in the cache as its most recent, in place of an older one for the same bytes.
void put_in_cache(AppState& state, RenderCacheEntry entry) {
  // Evicted renderings are freed after the lock is released.
  std::vector<RenderCacheEntry> evicted;
  state.render_cache.with([&](std::vector<RenderCacheEntry>& cache) {
    std::erase_if(cache, [&](const RenderCacheEntry& old) { return old.key == entry.key; });
    cache.push_back(std::move(entry));
    evicted = evict_beyond_bounds(cache);
  });
}

// The cache keeps a large rendering packed, since the document made from it holds it unpacked for
// as long as it is shown, and nobody needs it so after that. Packing takes a while: it is done
// after the answer, and the rendering is cached once packed.
void cache_fresh(AppState& state, std::string key, std::shared_ptr<const Rendering> rendering) {
  if (rendering->bytes() < kLargeRelease) {
    put_in_cache(state, {std::move(key), std::move(rendering), nullptr});
    return;
  }
  state.cache_packer.post([&state, key = std::move(key), rendering = std::move(rendering)]() mutable {
    std::shared_ptr<const PackedRendering> packed;
    try {
      packed = std::make_shared<const PackedRendering>(*rendering);
    } catch (const std::bad_alloc&) {
      return;  // not cached: opened again, it is rendered again
    }
    rendering.reset();
    put_in_cache(state, {std::move(key), nullptr, std::move(packed)});
  });
}

// The cached rendering of these bytes at this path, made most recent; or a fresh one, cached.
std::shared_ptr<const Rendering> rendering_for(AppState& state, const LoadedDocument& loaded) {
  // The document shown now holds its rendering whole, packed or not in the cache.
  if (auto current = state.document.get();
      current && current->path == loaded.path && current->content_hash == loaded.content_hash)
    return current->rendering;
  const std::string key = cache_key(loaded);
  auto hit =
      state.render_cache.with([&](std::vector<RenderCacheEntry>& cache) -> std::optional<RenderCacheEntry> {
        auto found = std::ranges::find(cache, key, &RenderCacheEntry::key);
        if (found == cache.end()) return std::nullopt;
        std::rotate(found, found + 1, cache.end());
        return cache.back();
      });
  // Unpacked without the lock held; a rendering that no longer unpacks is made again.
  if (hit && hit->rendering) return hit->rendering;
  if (hit)
    if (auto unpacked = hit->packed->unpack()) return unpacked;

  // No lock held while rendering.
  auto rendering = render_for(loaded.path, loaded.content, state.token);
  cache_fresh(state, key, rendering);
  return rendering;
}

std::string title_for(const LoadedDocument& loaded, const Rendering& rendering) {
  if (rendering.title) return *rendering.title;
  if (loaded.path.has_filename()) return loaded.path.stem().string();
  return "untitled";
}

// Makes the document for `loaded` and, when `still_wanted` agrees under the write lock, makes it
// current and announces it. Null when it was not wanted any more.
template <class Condition>
std::shared_ptr<const OpenDocument> install(AppState& state, LoadedDocument loaded, Condition still_wanted) {
  auto rendering = rendering_for(state, loaded);
  auto document = std::make_shared<OpenDocument>();
  static_cast<LoadedDocument&>(*document) = std::move(loaded);
  document->title = title_for(*document, *rendering);
  document->rendering = std::move(rendering);
  document->version = state.version_counter.fetch_add(1) + 1;
  write_document_info(*document);

  std::shared_ptr<const OpenDocument> installed = std::move(document);
  const bool done = state.document.write([&](std::shared_ptr<const OpenDocument>& current) {
    if (!still_wanted(current.get())) return false;
    current = installed;
    // Announced under the lock so that events go out in the order documents were set.
    state.document_events.send(DocumentChanged{installed->version});
    return true;
  });
  return done ? installed : nullptr;
}

void stop_watcher(AppState& state) {
  auto previous = state.watcher.with(
      [](std::optional<WatcherHandle>& slot) { return std::exchange(slot, std::nullopt); });
  if (previous) previous->request_stop();
}

void start_watcher_for(AppState& state, const fs::path& document) {
  WatcherHandle handle;
  auto started = start_watcher({
      .document = document,
      .stop = handle.stop,
      .request_reload = [sender = state.reload_requests]() mutable { return sender.send(ReloadRequest{}); },
      .quiet_period = state.reload_delay,
  });
  if (!started) {
    // The document is open all the same; it just does not follow changes on disk.
    logger("sorvel::app")
        ->warn("watcher not started path={} error={}", document.string(), started.error().message());
    return;
  }
  auto replaced =
      state.watcher.with([&](std::optional<WatcherHandle>& slot) { return std::exchange(slot, handle); });
  if (replaced) replaced->request_stop();
}

void reread(AppState& state) {
  const auto current = current_document(state);
  if (!current) return;
  const fs::path path = current->path;
  std::this_thread::sleep_for(state.reload_delay);
  auto loaded = load_document(path);
  if (!loaded) {
    const std::string error = loaded.error().display();
    logger("sorvel::app")->warn("document re-read failed path={} error={}", path.string(), error);
    state.document_events.send(DocumentError{error});
    return;
  }
  const std::uint64_t hash = loaded->content_hash;
  // Unchanged bytes give no new version; a document opened meanwhile is never replaced.
  auto changed = [&](const OpenDocument* now) {
    return now && now->path == path && now->content_hash != hash;
  };
  if (!state.document.read(
          [&](const std::shared_ptr<const OpenDocument>& now) { return changed(now.get()); }))
    return;
  install(state, std::move(*loaded), changed);
}

void reread_loop(const std::weak_ptr<AppState>& weak_state, ReloadQueue::Receiver& receiver,
                 const boost::asio::io_context& io) {
  constexpr auto kPollInterval = std::chrono::milliseconds(100);
  while (!io.stopped()) {
    auto request = receiver.recv_for(kPollInterval);
    if (!request) {
      if (!receiver.senders_alive() || weak_state.expired()) return;
      continue;
    }
    auto state = weak_state.lock();
    if (!state) return;
    reread(*state);
  }
}

}  // namespace

std::shared_ptr<const OpenDocument> current_document(const AppState& state) {
  return state.document.get();
}

std::shared_ptr<const OpenDocument> set_document(AppState& state, LoadedDocument loaded) {
  return install(state, std::move(loaded), [](const OpenDocument*) { return true; });
}

std::expected<std::shared_ptr<const OpenDocument>, LoadError> open_document(
    AppState& state, const fs::path& path, const std::optional<std::string>& folder) {
  auto loaded = load_document(path);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const fs::path canonical = loaded->path;
  stop_watcher(state);
  set_document(state, std::move(*loaded));
  record_document_opened(state, canonical, folder);
  start_watcher_for(state, canonical);
  return current_document(state);
}

void spawn_reread_task(Runtime& runtime, std::shared_ptr<AppState> state, ReloadQueue::Receiver receiver) {
  boost::asio::post(
      runtime.blocking(),
      [weak = std::weak_ptr(state), receiver = std::make_shared<ReloadQueue::Receiver>(std::move(receiver)),
       &io = runtime.io()] { reread_loop(weak, *receiver, io); });
}

}  // namespace sorvel
