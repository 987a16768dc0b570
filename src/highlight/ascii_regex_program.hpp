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

// Each field means one thing, and is read only by the kinds its comment names.
struct AsciiRegex::Node {
  enum class Kind : std::uint8_t {
    empty,           // nothing
    chars,           // one character of `set`
    literal,         // the `length` characters from `text` on in the literals
    folded_literal,  // the same in lower case, matched ignoring case
    char_repeat,     // `least` to `most` characters of `set`
    open,            // the start of `group`
    close,           // its end
    open_called,     // the same in a program with calls, where a group may be entered again
    close_called,    // before it ends: each entry's start is kept, a called entry returns at its end
    call,            // runs `group` from `body`, the node after its start, then goes on
    backref,         // the text `group` last captured, ignoring case when `ignore_case`
    alternation,     // one of `branch_count` branches, listed from `branches` on
    repeat,          // `body`, `least` to `most` times, counted in the run's entry `repeat_number`
    repeat_tail,     // the end of the body of the repeat at node `repeat_node`
    look_ahead,      // `body` matches here (or, `negative`, does not)
    look_behind,     // `body` matches text `least` to `most` long that ends here (or does not)
    atomic,          // the first match of `body`, never backtracked into
    assertion,       // `assertion` holds here
    accept,          // the end of the body of a look-ahead or an atomic group
    accept_behind,   // the end of the body of a look-behind, which must end where it stands
    match,           // the end of the whole pattern
  };
  Kind kind = Kind::match;
  ascii_regex::Mode mode = ascii_regex::Mode::greedy;                     // char_repeat, repeat
  ascii_regex::Assertion assertion = ascii_regex::Assertion::line_start;  // assertion
  bool negative = false;                                                  // look_ahead, look_behind
  bool ignore_case = false;                                               // backref
  int next = -1;                                                          // every kind
  int first = -1;         // every kind: the set of characters the node may match at; -1: any
  int set = -1;           // chars, char_repeat: index into the character sets
  int text = 0;           // literal, folded_literal: offset into the literals
  int length = 0;         // literal, folded_literal
  int group = 0;          // open, close, open_called, close_called, call, backref
  int body = -1;          // repeat, look_ahead, look_behind, atomic, call: the body's first node
  int branches = 0;       // alternation: offset into the branch list
  int branch_count = 0;   // alternation
  int least = 0;          // char_repeat, repeat: times; look_behind: characters
  int most = 0;           // the same
  int repeat_number = 0;  // repeat
  int repeat_node = -1;   // repeat_tail
  // look_ahead, atomic: the groups inside, from `first_group` up to `end_group`, whose captures are
  // put back when backtracking past the node.
  int first_group = 0;
  int end_group = 0;
};

}  // namespace sorvel::highlight
