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

// A node: its kind, the node to match next, and what its kind alone reads, in a struct of its own.
// The kinds share the space of those structs, which keeps a node at 32 bytes, two to a cache line:
// the matcher reads a node on every step.
struct AsciiRegex::Node {
  enum class Kind : std::uint8_t {
    empty,           // nothing
    chars,           // one character of a set
    literal,         // a text
    folded_literal,  // the same in lower case, matched ignoring case
    char_repeat,     // characters of a set, repeated
    open,            // the start of a group
    close,           // its end
    open_called,     // the same in a program with calls, where a group may be entered again
    close_called,    // before it ends: each entry's start is kept, a called entry returns at its end
    call,            // runs a group, then goes on
    backref,         // the text a group last captured
    alternation,     // one of its branches
    repeat,          // its body, repeated
    repeat_tail,     // the end of the body of a repeat
    look_ahead,      // its body matches here (or, negative, does not)
    look_behind,     // its body matches text that ends here (or does not)
    atomic,          // the first match of its body, never backtracked into
    assertion,       // an assertion holds here
    accept,          // the end of the body of a look-ahead or an atomic group
    accept_behind,   // the end of the body of a look-behind, which must end where it stands
    match,           // the end of the whole pattern
  };

  struct Chars {
    int set = -1;  // index into the character sets
  };
  struct Literal {
    int text;  // offset into the literals
    int length;
  };
  struct CharRepeat {
    int set;
    int least;
    int most;
    ascii_regex::Mode mode;
  };
  struct Group {
    int number;
  };
  struct Call {
    int group;
    int body;  // the node after the group's start
  };
  struct Backref {
    int group;
    bool ignore_case;
  };
  struct Alternation {
    int branches;  // offset into the branch list
    int count;
  };
  struct Repeat {
    int body;  // the body's first node
    int least;
    int most;
    int number;  // the entry in a run that counts its iterations
    ascii_regex::Mode mode;
  };
  struct RepeatTail {
    int repeat;  // the repeat node
  };
  // A look-ahead or an atomic group: the groups inside, from `first_group` up to `end_group`,
  // whose captures are put back when backtracking past the node.
  struct Held {
    int body;
    int first_group;
    int end_group;
    bool negative;  // look-ahead only
  };
  struct LookBehind {
    int body;
    int least;  // characters
    int most;
    bool negative;
  };
  struct AssertionHolds {
    ascii_regex::Assertion which;
  };

  Kind kind = Kind::match;
  int next = -1;
  int first = -1;  // the set of characters the node may match at; -1: any
  union {
    Chars chars{};             // chars
    Literal literal;           // literal, folded_literal
    CharRepeat char_repeat;    // char_repeat
    Group group;               // open, close, open_called, close_called
    Call call;                 // call
    Backref backref;           // backref
    Alternation alternation;   // alternation
    Repeat repeat;             // repeat
    RepeatTail repeat_tail;    // repeat_tail
    Held held;                 // look_ahead, atomic
    LookBehind look_behind;    // look_behind
    AssertionHolds assertion;  // assertion
  };
};

static_assert(sizeof(AsciiRegex::Node) == 32);

}  // namespace sorvel::highlight
