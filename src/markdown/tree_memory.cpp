#include "markdown/tree_memory.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>

namespace sorvel {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kAlignment = 8;
// Chunks kept for reuse instead of unmapped: touching fresh pages costs a fault each.
constexpr std::size_t kSpareChunks = 4;
// Small blocks freed are handed out again by their chunk while it is being filled: the parser frees
// many short-lived ones (a table row's cells, line by line) that would otherwise leave holes.
constexpr std::size_t kReusedUpTo = 256;
constexpr std::size_t kSizeClasses = kReusedUpTo / kAlignment + 1;

constexpr std::size_t round_up(std::size_t size, std::size_t unit) {
  return (size + unit - 1) / unit * unit;
}

thread_local TreeMemory* in_use = nullptr;

}  // namespace

// Each chunk starts at a multiple of its size, so a block finds its chunk from its own address.
// A block larger than a chunk has a mapping of its own, laid out the same way.
struct TreeMemory::Chunk {
  TreeMemory* owner;        // null for a block of its own
  std::size_t mapped;       // bytes mapped from this header on
  std::size_t used;         // bytes handed out from this header on
  std::size_t live_blocks;  // blocks handed out and not freed
  void* freed[kSizeClasses];  // small freed blocks by size / kAlignment, each holding the next
};

namespace {

constexpr std::size_t kHeaderBytes = round_up(sizeof(TreeMemory::Chunk), kAlignment);
constexpr std::size_t kSizeBytes = kAlignment;  // each block is preceded by its size

TreeMemory::Chunk* chunk_of(void* block) {
  return reinterpret_cast<TreeMemory::Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1));
}

std::size_t& size_of(void* block) {
  return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kSizeBytes);
}

// `bytes` (a multiple of kChunkBytes) mapped at a multiple of kChunkBytes.
TreeMemory::Chunk* map_aligned(std::size_t bytes) {
  void* area = mmap(nullptr, bytes + kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) std::abort();  // as cmark-gfm's own allocator does: it cannot fail softly
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned = round_up(start, kChunkBytes);
  if (aligned > start) munmap(area, aligned - start);
  const std::uintptr_t end = start + bytes + kChunkBytes;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  return reinterpret_cast<TreeMemory::Chunk*>(aligned);
}

void* block_of_its_own(std::size_t size) {
  const std::size_t bytes = round_up(kHeaderBytes + kSizeBytes + size, kChunkBytes);
  TreeMemory::Chunk* chunk = map_aligned(bytes);
  *chunk = {nullptr, bytes, bytes, 1};
  void* block = reinterpret_cast<char*>(chunk) + kHeaderBytes + kSizeBytes;
  size_of(block) = size;
  return block;
}

}  // namespace

struct TreeMemoryAccess {
  static void* allocate(std::size_t size) {
    if (in_use == nullptr) return block_of_its_own(size);
    return in_use->allocate(size);
  }

  static void free(void* block) {
    if (block == nullptr) return;
    TreeMemory::Chunk* chunk = chunk_of(block);
    if (--chunk->live_blocks != 0) {
      const std::size_t size = size_of(block);
      if (chunk->owner != nullptr && size <= kReusedUpTo) {
        *static_cast<void**>(block) = chunk->freed[size / kAlignment];
        chunk->freed[size / kAlignment] = block;
      }
      return;
    }
    if (chunk->owner == nullptr) {
      munmap(chunk, chunk->mapped);
    } else {
      chunk->owner->release(chunk);
    }
  }

  static void* calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) std::abort();
    void* block = allocate(count * size);
    std::memset(block, 0, count * size);
    return block;
  }

  static void* realloc(void* block, std::size_t size) {
    if (block == nullptr) return allocate(size);
    if (size <= size_of(block)) return block;
    TreeMemory::Chunk* chunk = chunk_of(block);
    if (chunk->owner != nullptr) {
      if (void* grown = chunk->owner->grow(block, size)) return grown;
    }
    void* moved = allocate(size);
    std::memcpy(moved, block, size_of(block));
    free(block);
    return moved;
  }
};

cmark_mem* TreeMemory::allocator() {
  static cmark_mem instance{TreeMemoryAccess::calloc, TreeMemoryAccess::realloc, TreeMemoryAccess::free};
  return &instance;
}

TreeMemory::Use::Use(TreeMemory& memory) : previous_(in_use) {
  in_use = &memory;
}

TreeMemory::Use::~Use() {
  in_use = previous_;
}

TreeMemory::~TreeMemory() {
  for (Chunk* chunk : mapped_) munmap(chunk, chunk->mapped);
}

void* TreeMemory::allocate(std::size_t size) {
  const std::size_t rounded = round_up(std::max<std::size_t>(size, 1), kAlignment);
  if (kHeaderBytes + kSizeBytes + rounded > kChunkBytes) return block_of_its_own(rounded);
  if (rounded <= kReusedUpTo && current_ != nullptr && current_->freed[rounded / kAlignment] != nullptr) {
    void* block = current_->freed[rounded / kAlignment];
    current_->freed[rounded / kAlignment] = *static_cast<void**>(block);
    ++current_->live_blocks;
    return block;
  }
  if (current_ == nullptr || current_->used + kSizeBytes + rounded > kChunkBytes) {
    Chunk* full = current_;
    if (!spare_.empty()) {
      current_ = spare_.back();
      spare_.pop_back();
    } else {
      current_ = map_aligned(kChunkBytes);
      mapped_.push_back(current_);
    }
    *current_ = {this, kChunkBytes, kHeaderBytes, 0};
    if (full != nullptr && full->live_blocks == 0) release(full);
  }
  void* block = reinterpret_cast<char*>(current_) + current_->used + kSizeBytes;
  current_->used += kSizeBytes + rounded;
  ++current_->live_blocks;
  size_of(block) = rounded;
  return block;
}

// The last block of the chunk being filled grows where it is, when there is room.
void* TreeMemory::grow(void* block, std::size_t size) {
  Chunk* chunk = chunk_of(block);
  const std::size_t rounded = round_up(size, kAlignment);
  char* end = static_cast<char*>(block) + size_of(block);
  const bool last = chunk == current_ && end == reinterpret_cast<char*>(chunk) + chunk->used;
  if (!last || chunk->used + (rounded - size_of(block)) > kChunkBytes) return nullptr;
  chunk->used += rounded - size_of(block);
  size_of(block) = rounded;
  return block;
}

// A chunk with no block left: the one being filled starts over; another is kept or unmapped.
void TreeMemory::release(Chunk* chunk) {
  if (chunk == current_) {
    *chunk = {this, kChunkBytes, kHeaderBytes, 0};
    return;
  }
  if (spare_.size() < kSpareChunks) {
    spare_.push_back(chunk);
    return;
  }
  unmap(chunk);
}

void TreeMemory::unmap(Chunk* chunk) {
  std::erase(mapped_, chunk);
  munmap(chunk, chunk->mapped);
}

}  // namespace sorvel
