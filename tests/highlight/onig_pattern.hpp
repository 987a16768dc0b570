#pragma once
// Oniguruma on its own, as the highlighter's tests' judge. Kept apart from gtest, whose POSIX
// <regex.h> clashes with <oniguruma.h>.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "highlight/pattern_forms.hpp"
#include "highlight/regex_scanner.hpp"

namespace sorvel::highlight {

struct OnigMatch {
  int start = -1;  // -1: no match
  int end = -1;
  bool operator==(const OnigMatch&) const = default;
};

class OnigPattern {
 public:
  // The source in one of the forms the highlighter compiles; `compiled` tells whether it has one.
  explicit OnigPattern(std::string_view source, PatternForm form = PatternForm::as_written);
  OnigPattern(const OnigPattern&) = delete;
  OnigPattern& operator=(const OnigPattern&) = delete;

  bool compiled() const { return regex_ != nullptr; }
  // The first match in `text` at or after `from`.
  OnigMatch find(std::string_view text, std::size_t from) const;
  // The same; nothing when the search runs out of steps.
  std::optional<OnigMatch> find_in_steps(std::string_view text, std::size_t from) const;
  // The spans of the whole match and of each group ({-1, -1} where a group took no part), with \A
  // and \G allowed to match or not; none when nothing matches; nothing when the search fails.
  std::optional<std::vector<OnigMatch>> find_groups(std::string_view text, std::size_t from,
                                                    ScanAnchors anchors = {}) const;

 private:
  RegexPtr regex_;
};

}  // namespace sorvel::highlight
