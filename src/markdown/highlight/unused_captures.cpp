#include "markdown/highlight/unused_captures.hpp"

#include <algorithm>

#include "markdown/highlight/alternation_factoring.hpp"
#include "markdown/highlight/regex_class.hpp"
#include "util/ascii.hpp"

namespace sorvel::highlight {
namespace {

// The number written at `at`, which moves past it.
int number_at(std::string_view text, std::size_t& at) {
  constexpr int kLargest = 1'000'000;  // beyond any group count Oniguruma accepts
  int value = 0;
  for (; at < text.size() && ascii_is_digit(text[at]); ++at)
    value = std::min(kLargest, value * 10 + (text[at] - '0'));
  return value;
}

}  // namespace

int highest_scope_capture(std::string_view name) {
  int highest = 0;
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] != '$') continue;
    std::size_t at = name[i + 1] == '{' ? i + 2 : i + 1;
    highest = std::max(highest, number_at(name, at));
  }
  return highest;
}

int highest_back_reference(std::string_view source) {
  // As the reference tokenizer finds them: a backslash and digits, escaped or not.
  int highest = 0;
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    std::size_t at = i + 1;
    if (source[i] == '\\') highest = std::max(highest, number_at(source, at));
  }
  return highest;
}

std::optional<std::string> without_captures_above(std::string_view source, int highest) {
  if (has_inline_option(source, 'x')) return std::nullopt;
  std::string out;
  out.reserve(source.size() + source.size() / 8);
  int groups = 0;
  bool changed = false;
  for (std::size_t i = 0; i < source.size();) {
    const std::string_view rest = source.substr(i);
    if (rest[0] == '\\') {
      // Back-references and calls name groups by number; control and meta escapes take the
      // character after them, a parenthesis too.
      if (rest.size() < 2 || ascii_is_digit(rest[1]) || std::string_view("kgcCM").contains(rest[1]))
        return std::nullopt;
      out += rest.substr(0, 2);
      i += 2;
    } else if (rest[0] == '[') {
      const std::size_t end = class_end(source, i);
      if (end == std::string_view::npos) return std::nullopt;
      out += source.substr(i, end - i);
      i = end;
    } else if (rest.starts_with("(?#")) {  // a comment, to the first ")" not escaped
      std::size_t end = i + 3;
      while (end < source.size() && source[end] != ')') end += source[end] == '\\' ? 2 : 1;
      if (end >= source.size()) return std::nullopt;
      out += source.substr(i, end + 1 - i);
      i = end + 1;
    } else if (rest.starts_with("(?(") || rest.starts_with("(?'") || rest.starts_with("(*") ||
               (rest.starts_with("(?<") && !rest.starts_with("(?<=") && !rest.starts_with("(?<!"))) {
      return std::nullopt;  // conditions, named groups, callouts
    } else if (rest[0] == '(' && !rest.starts_with("(?") && ++groups > highest) {
      out += "(?:";
      changed = true;
      ++i;
    } else {
      out += rest[0];
      ++i;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace sorvel::highlight
