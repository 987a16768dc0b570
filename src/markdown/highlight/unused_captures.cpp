#include "markdown/highlight/unused_captures.hpp"

#include <algorithm>
#include <vector>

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
  // The source in pieces: a capturing group's "(" with its number, its ")", and all else as written.
  struct Piece {
    std::size_t begin, end;
    int opens = 0;        // the number of the group it opens
    bool closes = false;  // a group's ")"
  };
  std::vector<Piece> pieces;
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
        pieces.push_back({i, i + 1, open.back()});
        ++i;
        continue;
      }
    } else if (rest[0] == ')' && !open.empty()) {
      const bool captured = open.back() != 0;
      open.pop_back();
      if (captured) {
        pieces.push_back({i, i + 1, 0, true});
        ++i;
        continue;
      }
    } else if (rest[0] == '^' || rest[0] == '$') {
      anchor();
    }
    if (!pieces.empty() && pieces.back().opens == 0 && !pieces.back().closes && pieces.back().end == i)
      pieces.back().end = i + length;
    else
      pieces.push_back({i, i + length});
    i += length;
  }
  std::string out;
  out.reserve(source.size() + source.size() / 8);
  bool changed = false;
  for (const Piece& piece : pieces) {
    out += source.substr(piece.begin, piece.end - piece.begin);
    if (piece.opens > highest && !holds_anchor[static_cast<std::size_t>(piece.opens)]) {
      out += "?:";
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace sorvel::highlight
