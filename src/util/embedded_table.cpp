#include "util/embedded_table.hpp"

#include <zlib.h>

#include <algorithm>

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
    slot.ok = inflate_raw(compressed, slot.data, it->size);
    inflations_.fetch_add(1, std::memory_order_relaxed);
  });
  return slot.ok ? &slot.data : nullptr;
}

std::string deflate_raw(std::string_view data) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

bool inflate_raw(std::string_view compressed, std::string& out, std::size_t expected_size) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  out.assign(expected_size, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  bool ok = rc == Z_STREAM_END && zs.total_out == expected_size;
  inflateEnd(&zs);
  if (!ok) out.clear();
  return ok;
}

}  // namespace sorvel
