#pragma once
// Giving freed memory back to the system. The allocator keeps what a large document's rendering
// freed for later use, so the service would stay at its largest size for the rest of the run.
#include <cstddef>

namespace sorvel {

// From this size on, freeing a document or a rendering is worth giving the memory back.
inline constexpr std::size_t kLargeRelease = 1 << 20;

// Blocks of this size and more are mapped on their own and unmapped when freed, whatever sizes
// were freed before. Called once at start-up.
void map_large_blocks_alone();

// Gives the allocator's free memory back to the system, on a thread of its own, soon after the
// call; calls made while one is pending are one.
void release_free_memory_soon();

}  // namespace sorvel
