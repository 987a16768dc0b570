#include "util/fresh_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace sorvel {
namespace {

// Under glibc's threshold for giving an allocation a mapping of its own (128 KiB at the least), so
// the blocks come from the thread's heap, one after another. Each one allocated writes to a fresh
// page before it can be backed: the larger the blocks, the fewer such faults.
constexpr std::size_t kBlock = 120 * 1024;
// What glibc puts between two blocks allocated one after the other: one chunk header.
constexpr std::size_t kChunkHeader = 2 * sizeof(std::size_t);
// The least reserved at a time, first little, then doubling as the thread keeps asking, so that a
// small burst backs few pages it does not use and a large one takes few system calls.
constexpr std::size_t kFirstBatch = 64 * 1024;
constexpr std::size_t kLargestBatch = 1024 * 1024;
// The most one call reserves: an estimate that grows with its input, such as a pattern built from
// a long line of a document, backs no more than this.
constexpr std::size_t kLargestReservation = 4 * 1024 * 1024;

struct Free {
  void operator()(void* block) const { std::free(block); }
};

// Leaves at least `bytes` of free heap backed by pages. Blocks are allocated, backed and freed
// again: freed together they make one free block, which the allocator hands out piece by piece
// before it grows the heap. Free memory at the end of the heap would be given back to the system,
// so the last block shrinks into a fence that holds the others inside, kept until the thread's
// next reservation or its end.
void reserve_heap(std::size_t bytes) {
  thread_local std::unique_ptr<void, Free> fence;
  std::vector<char*> blocks;
  blocks.reserve(bytes / kBlock + 1);
  for (std::size_t reserved = 0; reserved <= bytes; reserved += kBlock) {  // and one for the fence
    auto* block = static_cast<char*>(std::malloc(kBlock));
    if (!block) break;
    blocks.push_back(block);
  }
  if (blocks.empty()) return;
  // Blocks that lie end to end are backed as one range.
  std::ranges::sort(blocks);
  for (std::size_t first = 0, last = 0; first < blocks.size(); first = ++last) {
    while (last + 1 < blocks.size() && blocks[last + 1] == blocks[last] + kBlock + kChunkHeader) ++last;
    back_with_pages(blocks[first], static_cast<std::size_t>(blocks[last] + kBlock - blocks[first]));
  }
  char* last = blocks.back();
  blocks.pop_back();
  void* shrunk = std::realloc(last, 1);  // in place: a block only shrinks
  std::unique_ptr<void, Free> new_fence(shrunk ? shrunk : last);
  for (char* block : blocks) std::free(block);
  fence = std::move(new_fence);
}

}  // namespace

void back_with_pages(void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  // Only the pages not backed yet, found a stretch at a time: backing a page that already is costs
  // several times more than asking whether it is.
  constexpr std::size_t kStretch = 512;  // pages
  unsigned char resident[kStretch];
  while (begin < end) {
    const std::size_t pages = std::min<std::size_t>((end - begin) / page, kStretch);
    auto* const first = reinterpret_cast<char*>(begin);
    if (mincore(first, pages * page, resident) != 0) {
      madvise(first, pages * page, MADV_POPULATE_WRITE);
    } else {
      for (std::size_t i = 0; i < pages;) {
        if (resident[i] & 1) {
          ++i;
          continue;
        }
        const std::size_t run = i;
        while (i < pages && !(resident[i] & 1)) ++i;
        madvise(first + run * page, (i - run) * page, MADV_POPULATE_WRITE);
      }
    }
    begin += pages * page;
  }
}

void expect_heap_allocations(std::size_t bytes) {
  thread_local std::size_t unspent = 0;  // of what was reserved, by these estimates
  thread_local std::size_t next_batch = kFirstBatch;
  if (unspent < bytes) {
    const std::size_t batch = std::min(std::max(bytes - unspent, next_batch), kLargestReservation);
    reserve_heap(batch);
    unspent += batch;
    next_batch = std::min(next_batch * 2, kLargestBatch);
  }
  unspent -= std::min(bytes, unspent);
}

}  // namespace sorvel
