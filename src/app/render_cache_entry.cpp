/*
 * Compresses a rendering part by part and builds it up again, while outline and title stay
 * uncompressed. In both directions parallel tasks each write only their own slot of a vector sized
 * beforehand, so the slots need no lock.
 */
#include "app/render_cache_entry.hpp"

#include <atomic>
#include <new>

#include "util/compression.hpp"
#include "util/parallel.hpp"

namespace sorvel {

PackedRendering::PackedRendering(const Rendering& rendering)
    : parts_(rendering.html_json.size()), toc_(rendering.toc), title_(rendering.title) {
  run_in_parallel(parts_.size(), processor_count(), [&](std::size_t i) {
    parts_[i] = {zstd_compress_fast(rendering.html_json[i]), rendering.html_json[i].size()};
  });
  bytes_ = sizeof(PackedRendering);
  for (const Part& part : parts_) bytes_ += sizeof(Part) + part.compressed.capacity();
  for (const TocEntry& entry : toc_) bytes_ += sizeof(TocEntry) + entry.text.capacity() + entry.id.capacity();
}

std::shared_ptr<const Rendering> PackedRendering::unpack() const {
  std::vector<std::string> html_json(parts_.size());
  // Atomic because several tasks may clear it; one part that fails voids the result, since the
  // parts only make sense joined.
  std::atomic<bool> whole = true;
  try {
    run_in_parallel(parts_.size(), processor_count(), [&](std::size_t i) {
      if (!zstd_decompress(parts_[i].compressed, html_json[i], parts_[i].size)) whole.store(false);
    });
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!whole.load()) return nullptr;
  return std::make_shared<const Rendering>(std::move(html_json), toc_, title_);
}

}  // namespace sorvel
