#pragma once
// A sequence whose elements never move, for a grammar's rules, which point at each other while the
// grammar is read. Elements live in blocks that are never outgrown; a grammar read whole takes one
// block, where a deque of rules would allocate each rule on its own.
#include <algorithm>
#include <cstddef>
#include <ranges>
#include <vector>

namespace sorvel::highlight {

template <typename T>
class StableStorage {
 public:
  T& emplace_back() {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      blocks_.emplace_back().reserve(std::max(kSmallestBlock, size_));
    }
    ++size_;
    return blocks_.back().emplace_back();
  }

  // Room for `count` elements in one block, when none is stored yet.
  void reserve(std::size_t count) {
    if (blocks_.empty() && count > 0) blocks_.emplace_back().reserve(count);
  }

  // Adds `count` elements in one block.
  void append(std::size_t count) {
    if (count == 0) return;
    blocks_.emplace_back(count);
    size_ += count;
  }

  std::size_t size() const { return size_; }
  T& front() { return blocks_.front().front(); }
  T& back() { return blocks_.back().back(); }
  T& operator[](std::size_t index) {
    for (auto& block : blocks_) {
      if (index < block.size()) return block[index];
      index -= block.size();
    }
    return blocks_.back().back();  // out of range: callers check against size()
  }

  auto all() { return blocks_ | std::views::join; }
  auto all() const { return blocks_ | std::views::join; }

 private:
  static constexpr std::size_t kSmallestBlock = 64;
  std::vector<std::vector<T>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace sorvel::highlight
