#pragma once
// Memory backed by pages before it is written. The first write to a page otherwise stops for a
// page fault, which in virtual machines runs to some 10 µs; backing many pages in one system call
// costs about 1 µs a page. Worth it only where a burst of fresh memory is sure to follow.
#include <cstddef>

namespace sorvel {

// Backs the pages wholly inside [data, data + size) now. Best effort: a kernel without
// MADV_POPULATE_WRITE (before Linux 5.14) leaves them to fault in as usual.
void back_with_pages(void* data, std::size_t size);

// Says the calling thread is about to allocate about `bytes` in many small pieces: free heap for
// them is backed by pages now, in batches, so that a run of such calls makes few system calls.
// An estimate too low only leaves some pages to fault in as usual.
void expect_heap_allocations(std::size_t bytes);

}  // namespace sorvel
