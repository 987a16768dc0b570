#pragma once
// Files compressed into the executable at build time (Zstandard), decompressed on first use.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace sorvel {

struct EmbeddedEntry {
  std::string_view name;
  std::size_t offset;  // into the blob
  std::size_t compressed_size;
  std::size_t size;  // decompressed
};

class EmbeddedTable {
 public:
  // `entries` must be sorted by name; the blob holds their compressed bytes.
  EmbeddedTable(const unsigned char* blob, std::span<const EmbeddedEntry> entries);
  ~EmbeddedTable();
  EmbeddedTable(const EmbeddedTable&) = delete;
  EmbeddedTable& operator=(const EmbeddedTable&) = delete;

  // The decompressed file, or nullptr when no file has that name. Thread-safe; each file is
  // decompressed at most once per run and then kept.
  const std::string* find(std::string_view name) const;

  std::span<const EmbeddedEntry> entries() const { return entries_; }

  // How many files have been decompressed so far.
  std::size_t decompressions() const { return decompressions_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::once_flag once;
    std::string data;
    bool ok = false;
  };
  const unsigned char* blob_;
  std::span<const EmbeddedEntry> entries_;
  std::unique_ptr<Slot[]> slots_;
  mutable std::atomic<std::size_t> decompressions_{0};
};

}  // namespace sorvel
