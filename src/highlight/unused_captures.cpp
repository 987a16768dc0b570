#include "highlight/unused_captures.hpp"

#include <algorithm>
#include <vector>

#include "highlight/alternation_factoring.hpp"
#include "highlight/regex_class.hpp"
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
  std::vector<std::size_t> opened_at{0};  // where each capturing group's "(" stands, by number
  std::vector<int> open;  // groups open at the cursor, 0 for those that do not capture
  // Oniguruma refuses to repeat what can only be an anchor, "(?:^|a)?" for one, but not a capturing
  // group holding it: a group that holds an anchor, a lookaround or \K keeps capturing.
  std::vector<bool> holds_anchor{false};
  auto anchor = [&] {
    for (int group : open) holds_anchor[static_cast<std::size_t>(group)] = true;
  };
  for (std::size_t i = 0; i < source.size();) {
    const std::string_view rest = source.substr(i);
    std::size_t length = 1;
    if (rest[0] == '\\') {
      // Back-references and calls name groups by number; control and meta escapes take the
      // character after them, a parenthesis too.
      if (rest.size() < 2 || ascii_is_digit(rest[1]) || std::string_view("kgcCM").contains(rest[1]))
        return std::nullopt;
      if (std::string_view("bBAzZGKyY").contains(rest[1])) anchor();
      length = 2;
    } else if (rest[0] == '[') {
      const std::size_t end = class_end(source, i);
      if (end == std::string_view::npos) return std::nullopt;
      length = end - i;
    } else if (rest.starts_with("(?#")) {  // a comment, to the first ")" not escaped
      std::size_t end = i + 3;
      while (end < source.size() && source[end] != ')') end += source[end] == '\\' ? 2 : 1;
      if (end >= source.size()) return std::nullopt;
      length = end + 1 - i;
    } else if (rest.starts_with("(?(") || rest.starts_with("(?'") || rest.starts_with("(*") ||
               (rest.starts_with("(?<") && !rest.starts_with("(?<=") && !rest.starts_with("(?<!"))) {
      return std::nullopt;  // conditions, named groups, callouts
    } else if (rest[0] == '(') {
      const bool captures = !rest.starts_with("(?");
      if (!captures && (rest.starts_with("(?=") || rest.starts_with("(?!") || rest.starts_with("(?<") ||
                        rest.starts_with("(?~")))
        anchor();
      open.push_back(captures ? static_cast<int>(holds_anchor.size()) : 0);
      if (captures) {
        holds_anchor.push_back(false);
        opened_at.push_back(i);
      }
    } else if (rest[0] == ')' && !open.empty()) {
      open.pop_back();
    } else if (rest[0] == '^' || rest[0] == '$') {
      anchor();
    }
    i += length;
  }
  std::string out;
  out.reserve(source.size() + source.size() / 8);
  std::size_t copied = 0;
  for (std::size_t group = static_cast<std::size_t>(std::max(highest, 0)) + 1; group < opened_at.size();
       ++group) {
    if (holds_anchor[group]) continue;
    out += source.substr(copied, opened_at[group] + 1 - copied);
    out += "?:";
    copied = opened_at[group] + 1;
  }
  if (copied == 0) return std::nullopt;
  out += source.substr(copied);
  return out;
}

}  // namespace sorvel::highlight
