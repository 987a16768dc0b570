#pragma once
// Oniguruma on its own, as the highlighter's tests' judge. Kept apart from gtest, whose POSIX
// <regex.h> clashes with <oniguruma.h>.
#include <cstddef>
#include <string_view>

namespace sorvel::highlight {

struct OnigMatch {
  int start = -1;  // -1: no match
  int end = -1;
  bool operator==(const OnigMatch&) const = default;
};

class OnigPattern {
 public:
  explicit OnigPattern(std::string_view source);
  ~OnigPattern();
  OnigPattern(const OnigPattern&) = delete;
  OnigPattern& operator=(const OnigPattern&) = delete;

  bool compiled() const { return regex_ != nullptr; }
  // The first match in `text` at or after `from`.
  OnigMatch find(std::string_view text, std::size_t from) const;

 private:
  void* regex_ = nullptr;
};

}  // namespace sorvel::highlight
