#pragma once
// Where a character class of a regular-expression source ends: nested classes and escapes in it
// included, and a "]" first in a class, or first after its "^", read as one of its characters.
#include <array>
#include <cstddef>
#include <string_view>

namespace sorvel::highlight {

// At a "[:" inside a class, at `at`, as Oniguruma reads it: past the POSIX bracket it opens;
// `at + 1` where the "[" is a character, a ":]" coming first but no bracket's name; `at` where
// it opens a nested class, a "]" coming first; npos where Oniguruma refuses the name.
inline std::size_t posix_bracket_end(std::string_view source, std::size_t at) {
  bool bracket = false;
  for (std::size_t k = at + 2; k < source.size() && !bracket; ++k) {
    if (source[k] == '\\') {
      ++k;
    } else if (source[k] == ']') {
      return at;
    } else {
      bracket = source.substr(k, 2) == ":]";
    }
  }
  if (!bracket) return at;
  std::size_t i = at + 2;
  if (i < source.size() && source[i] == '^') ++i;
  static constexpr std::array<std::string_view, 14> kNames = {"alnum", "alpha",  "blank", "cntrl", "digit",
                                                              "graph", "lower",  "print", "punct", "space",
                                                              "upper", "xdigit", "word",  "ascii"};
  constexpr std::size_t kShortestName = 4;
  if (source.size() - i >= kShortestName + 3) {
    for (const std::string_view name : kNames) {
      if (source.substr(i, name.size()) != name) continue;
      if (source.substr(i + name.size(), 2) != ":]") return std::string_view::npos;
      return i + name.size() + 2;
    }
  }
  // No name: Oniguruma looks a little way on for ":]", which it refuses, and else reads "[".
  constexpr std::size_t kLookedAt = 20;
  std::size_t looked = 0;
  while (i < source.size() && source[i] != ':' && source[i] != ']' && ++looked <= kLookedAt) ++i;
  if (source.substr(i, 2) == ":]") return std::string_view::npos;
  return at + 1;
}

// Past the "]" closing the class opened at `open`; npos when the class is not closed, or holds
// what Oniguruma refuses.
inline std::size_t class_end(std::string_view source, std::size_t open) {
  int depth = 0;
  std::size_t i = open;
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\\') {
      // "\\cX", "\\C-X" and "\\M-X" name a control or meta character by the one after them.
      const std::string_view rest = source.substr(i + 1);
      i += rest.starts_with('c') ? 3 : rest.starts_with("C-") || rest.starts_with("M-") ? 4 : 2;
    } else if (c == '[') {
      if (depth > 0 && source.substr(i, 2) == "[:") {
        const std::size_t end = posix_bracket_end(source, i);
        if (end == std::string_view::npos) return end;
        if (end != i) {
          i = end;
          continue;
        }
      }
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
