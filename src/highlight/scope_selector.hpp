#pragma once
// Scope selectors of injections ("L:text.html - comment, source.js"): which scope stacks they apply to.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::highlight {

class ScopeMatcher {
 public:
  virtual ~ScopeMatcher() = default;
  // `scopes` runs from the outermost scope to the innermost.
  virtual bool matches(const std::vector<std::string_view>& scopes) const = 0;
};

struct SelectorAlternative {
  std::unique_ptr<ScopeMatcher> matcher;
  int priority = 0;  // -1 for "L:", 1 for "R:"
};

// Every comma-separated alternative of the selector, in order.
std::vector<SelectorAlternative> parse_scope_selector(std::string_view selector);

}  // namespace sorvel::highlight
