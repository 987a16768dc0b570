/*
 * Finds a file by binary search over the sorted entries and decompresses it on first request into
 * the slot with the entry's index. Racing threads wait in std::call_once for the same result.
 */
#include "util/embedded_table.hpp"

#include <algorithm>

#include "util/compression.hpp"

namespace sorvel {

EmbeddedTable::EmbeddedTable(const unsigned char* blob, std::span<const EmbeddedEntry> entries)
    : blob_(blob), entries_(entries), slots_(std::make_unique<Slot[]>(entries.size())) {}

EmbeddedTable::~EmbeddedTable() = default;

const std::string* EmbeddedTable::find(std::string_view name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const EmbeddedEntry& e, std::string_view n) { return e.name < n; });
  if (it == entries_.end() || it->name != name) return nullptr;
  Slot& slot = slots_[static_cast<std::size_t>(it - entries_.begin())];
  std::call_once(slot.once, [&] {
    std::string_view compressed(reinterpret_cast<const char*>(blob_ + it->offset), it->compressed_size);
    slot.ok = zstd_decompress(compressed, slot.data, it->size);
    decompressions_.fetch_add(1, std::memory_order_relaxed);
  });
  // A failed decompression is remembered as well: later calls return nullptr without trying again.
  return slot.ok ? &slot.data : nullptr;
}

}  // namespace sorvel
