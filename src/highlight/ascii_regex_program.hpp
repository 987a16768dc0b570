#pragma once
// The program our matcher runs (ascii_regex.hpp): nodes, each linked to the node to match next,
// the way the compiler builds them and the matcher walks them.
#include <array>
#include <bit>
#include <cstdint>

#include "highlight/ascii_regex.hpp"
#include "util/ascii.hpp"

namespace sorvel::highlight::ascii_regex {

using CharSet = AsciiRegex::CharSet;

// Bits of a character set past ASCII: the end of the text, and (while working out where matches
// start) "what follows decides".
constexpr int kEnd = 128;
constexpr int kRest = 129;
constexpr int kUnbounded = 1 << 30;  // repeats or lengths without a bound

inline bool has(const CharSet& set, int c) {
  return (set[static_cast<std::size_t>(c) >> 6] >> (c & 63)) & 1;
}
inline void add_char(CharSet& set, int c) {
  set[static_cast<std::size_t>(c) >> 6] |= std::uint64_t{1} << (c & 63);
}
inline void add_all(CharSet& set, const CharSet& other) {
  for (std::size_t i = 0; i < set.size(); ++i) set[i] |= other[i];
}
inline bool is_word(int c) {
  return ascii_is_letter(static_cast<char>(c)) || ascii_is_digit(static_cast<char>(c)) || c == '_';
}

enum class Assertion : std::uint8_t {
  line_start,
  line_end,
  text_start,
  text_end,
  text_end_or_newline,
  search_start,
  word_boundary,
  not_word_boundary,
};
enum class Mode : std::uint8_t { greedy, lazy, possessive };

}  // namespace sorvel::highlight::ascii_regex

namespace sorvel::highlight {

struct AsciiRegex::Node {
  enum class Kind : std::uint8_t {
    empty,           // nothing
    chars,           // one character of set `operand`
    literal,         // the `count` characters from `operand` on in the literals
    folded_literal,  // the same in lower case, matched ignoring case
    char_repeat,     // `count` to `most` characters of set `operand`
    open,            // the start of group `operand`
    close,           // its end
    open_called,     // the same in a program with calls, where a group may be entered again
    close_called,    // before it ends: each entry's start is kept, a called entry returns at its end
    call,            // runs group `count`, whose open node is `operand`, then goes on
    backref,         // the text group `operand` last captured, ignoring case when `negative`
    alternation,     // one of `count` branches, listed from `operand` on
    repeat,          // body `operand`, `count` to `most` times, counted in repeat `extra`'s entry
    repeat_tail,     // the end of the body of repeat `operand`
    look_ahead,      // body `operand` matches here (or, `negative`, does not)
    look_behind,     // body `operand` matches text `count` to `most` long that ends here
    atomic,          // the first match of body `operand`, never backtracked into
    assertion,
    accept,         // the end of the body of a look-ahead or an atomic group
    accept_behind,  // the end of the body of a look-behind, which must end where it stands
    match,          // the end of the whole pattern
  };
  Kind kind = Kind::match;
  ascii_regex::Mode mode = ascii_regex::Mode::greedy;
  ascii_regex::Assertion assertion = ascii_regex::Assertion::line_start;
  bool negative = false;
  int next = -1;
  int first = -1;  // the set of characters the node may match at; -1: any
  int operand = -1;
  int count = 0;
  int most = 0;
  // A repeat's number; a look-ahead's or an atomic group's first group inside, with `end_group`
  // past the last: the captures to put back when backtracking past it.
  int extra = 0;
  int end_group = 0;
};

}  // namespace sorvel::highlight
