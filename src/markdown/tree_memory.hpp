#pragma once
// Memory for one document's parse tree, taken from mappings of its own in 1 MiB chunks: nodes are
// laid out in document order, so a chunk falls free as the blocks in it are written and freed, and
// is given back to the system (or kept for the next nodes) at once, with no per-node bookkeeping of
// the general allocator and no holes left in it.
#include <cmark-gfm.h>

#include <cstddef>
#include <vector>

namespace sorvel {

class TreeMemory {
 public:
  TreeMemory() = default;
  ~TreeMemory();
  TreeMemory(const TreeMemory&) = delete;
  TreeMemory& operator=(const TreeMemory&) = delete;

  // The allocator to give the parser. Allocations made through it come from the TreeMemory in use
  // on the calling thread (see Use); freeing works anywhere while this TreeMemory lives.
  static cmark_mem* allocator();

  // Makes `memory` the one the allocator takes from on this thread, for the scope.
  class Use {
   public:
    explicit Use(TreeMemory& memory);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    TreeMemory* previous_;
  };

  struct Chunk;

 private:
  friend struct TreeMemoryAccess;
  void* allocate(std::size_t size);
  void* grow(void* block, std::size_t size);
  void release(Chunk* chunk);
  void unmap(Chunk* chunk);

  Chunk* current_ = nullptr;
  std::vector<Chunk*> spare_;
  std::vector<Chunk*> mapped_;  // every chunk of this memory, to unmap at the end whatever is left
};

}  // namespace sorvel
