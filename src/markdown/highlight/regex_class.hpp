#pragma once
// Where a character class of a regular-expression source ends: nested classes and escapes in it
// included, and a "]" first in a class, or first after its "^", read as one of its characters.
#include <cstddef>
#include <string_view>

namespace sorvel::highlight {

// Past the "]" closing the class opened at `open`; npos when the class is not closed.
inline std::size_t class_end(std::string_view source, std::size_t open) {
  int depth = 0;
  std::size_t i = open;
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '[') {
      ++depth;
      ++i;
      if (i < source.size() && source[i] == '^') ++i;
      if (i < source.size() && source[i] == ']') ++i;
    } else {
      ++i;
      if (c == ']' && --depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace sorvel::highlight
