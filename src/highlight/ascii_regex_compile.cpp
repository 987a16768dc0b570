// Compiling a source for our matcher: read in one pass straight into the program, each piece
// built with the nodes whose successor is still open listed through their own `next` fields.
#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "highlight/ascii_regex.hpp"
#include "highlight/ascii_regex_program.hpp"

namespace sorvel::highlight {
namespace {

using namespace ascii_regex;
using Node = AsciiRegex::Node;
using Kind = Node::Kind;

// Larger counts are rare in grammars.
constexpr int kMostRepeatCount = 1000;

class Refused {};  // syntax the matcher does not read, or an invalid source

void add_range(CharSet& set, int from, int to) {
  for (int c = from; c <= std::min(to, 127); ++c) add_char(set, c);
}
void complement(CharSet& set) {
  set[0] = ~set[0];
  set[1] = ~set[1];
  set[2] = 0;
}
CharSet everything() {
  CharSet set{};
  add_range(set, 0, 127);
  add_char(set, kEnd);
  return set;
}
bool is_everything(const CharSet& set) {
  return set[0] == ~std::uint64_t{0} && set[1] == ~std::uint64_t{0} && (set[2] & 1);
}
// Up to two members of a set, the rest not counted: 0, 1, 2, or 3 for more than two. (No call
// into the runtime for a population count, where the target has no instruction for it.)
int members_up_to_two(const CharSet& set) {
  int members = 0;
  for (std::uint64_t word : set) {
    for (; word && members < 3; word &= word - 1) ++members;
  }
  return members;
}
int add_lengths(int a, int b) {
  return static_cast<int>(std::min<std::int64_t>(std::int64_t{a} + b, kUnbounded));
}
int multiply_length(int length, int times) {
  if (length == 0 || times == 0) return 0;
  return length >= kUnbounded || times >= kUnbounded ? kUnbounded
                                                     : std::min<long>(1L * length * times, kUnbounded);
}

// The distinct character sets of a program, each kept once: a pattern names few.
class SetTable {
 public:
  explicit SetTable(std::vector<CharSet>& sets) : sets_(sets) {}

  const CharSet& operator[](int index) const { return sets_[static_cast<std::size_t>(index)]; }

  int intern(const CharSet& set) {
    if (sets_.size() * 2 >= slots_.size()) grow();
    std::size_t slot = hash(set) & (slots_.size() - 1);
    for (; slots_[slot] >= 0; slot = (slot + 1) & (slots_.size() - 1))
      if (sets_[static_cast<std::size_t>(slots_[slot])] == set) return slots_[slot];
    sets_.push_back(set);
    slots_[slot] = static_cast<int>(sets_.size()) - 1;
    return slots_[slot];
  }

 private:
  static std::size_t hash(const CharSet& set) {
    const std::uint64_t h = set[0] * 0x9E3779B97F4A7C15ULL + set[1] * 0xC2B2AE3D27D4EB4FULL + set[2];
    return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47));
  }
  void grow() {
    slots_.assign(std::max<std::size_t>(32, slots_.size() * 2), -1);
    for (std::size_t i = 0; i < sets_.size(); ++i) {
      std::size_t slot = hash(sets_[i]) & (slots_.size() - 1);
      while (slots_[slot] >= 0) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = static_cast<int>(i);
    }
  }

  std::vector<CharSet>& sets_;
  std::vector<int> slots_;
};

// A piece of the program: the node it starts at (none for an empty piece), the nodes whose `next`
// is still open, the lengths of the texts it matches, and the groups it holds.
struct Piece {
  int entry = -1;
  int open_first = -1;  // a list through the `next` fields, -1 ending it
  int open_last = -1;
  int least = 0;  // a call counting as one character
  int most = 0;
  int least_without_calls = 0;  // on the ways through it that call no group
  int first_group = 0;
  int end_group = 0;
  bool plain = true;  // holds no look-around, atomic group, call or back-reference
  // An anchor or a look-around, alone or as one of the alternatives: what Oniguruma refuses to
  // repeat.
  bool bare_anchor = false;
  // An optional repeat of something other than alternatives, as "a?" or "(?:ab)*"; and a piece
  // holding a sequence of two or more of them that may match nothing, as "a?b*": what Oniguruma
  // refuses in a look-behind.
  bool optional_repeat = false;
  bool optional_sequence = false;
};

// What calls need to know of the group they run: the lengths it matches, and the groups it
// holds, from its own up to `end_group`.
struct GroupShape {
  int least = 0;
  int least_without_calls = 0;
  int end_group = 0;
};

// Oniguruma's syntax as grammars write it, with its options off but capture of plain groups,
// read into the program.
class Compiler {
 public:
  Compiler(std::string_view source, std::vector<Node>& nodes, SetTable& sets, std::string& literals,
           std::vector<int>& branches)
      : s_(source), nodes_(nodes), sets_(sets), literals_(literals), branches_(branches) {}

  // The first node of the program.
  int compile() {
    shapes_.resize(1);
    Piece whole = alternation(false);
    if (i_ != s_.size()) throw Refused{};
    const int match = add({.kind = Kind::match});
    if (!calls_.empty()) {
      if (back_references_) throw Refused{};
      link_calls();
      check_recursion();
      hold_called_groups();
    }
    if (whole.entry < 0) return match;
    close(whole, match);
    return whole.entry;
  }
  int groups() const { return groups_; }
  int repeats() const { return repeats_; }
  bool calls() const { return !calls_.empty(); }
  bool back_references() const { return back_references_; }

 private:
  // Refuses the recursion Oniguruma calls never ending: a called group with no way through it
  // that calls no group, or calls going round with no character matched; and, more than
  // Oniguruma refuses, a called group that may match nothing, so that a call counts as at least
  // one character.
  void check_recursion() const {
    for (const int call : calls_) {
      const GroupShape& shape =
          shapes_[static_cast<std::size_t>(nodes_[static_cast<std::size_t>(call)].call.group)];
      if (shape.least == 0 || shape.least_without_calls >= kUnbounded) throw Refused{};
    }
    std::vector<char> state(shapes_.size(), 0);  // unvisited, on the path, done
    auto visit = [&](auto& self, int group) -> void {
      state[static_cast<std::size_t>(group)] = 1;
      for (const auto& [from, to] : zero_offset_calls_) {
        if (from != group) continue;
        if (state[static_cast<std::size_t>(to)] == 1) throw Refused{};
        if (state[static_cast<std::size_t>(to)] == 0) self(self, to);
      }
      state[static_cast<std::size_t>(group)] = 2;
    };
    for (const auto& [from, to] : zero_offset_calls_)
      if (state[static_cast<std::size_t>(from)] == 0) visit(visit, from);
  }

  // A look-ahead or an atomic group puts back, when backtracking past it, the captures of the
  // groups its calls run too. A call was read as holding only its own group.
  void hold_called_groups() {
    for (Node& node : nodes_) {
      if (node.kind != Kind::look_ahead && node.kind != Kind::atomic) continue;
      Node::Held& held = node.held;
      for (int group = held.first_group; group < held.end_group; ++group)
        held.end_group = std::max(held.end_group, shapes_[static_cast<std::size_t>(group)].end_group);
    }
  }

  char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  bool at_end() const { return i_ >= s_.size(); }
  char take() {
    if (at_end()) throw Refused{};
    return s_[i_++];
  }

  int add(const Node& node) {
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
  }
  Node& node(int index) { return nodes_[static_cast<std::size_t>(index)]; }

  // A piece of one node, whose `next` is open.
  Piece single(const Node& made, int least, int most) {
    const int index = add(made);
    return {.entry = index,
            .open_first = index,
            .open_last = index,
            .least = least,
            .most = most,
            .least_without_calls = least,
            .first_group = groups_ + 1,
            .end_group = groups_ + 1};
  }

  // Links every open `next` of the piece to `target`.
  void close(const Piece& piece, int target) {
    for (int n = piece.open_first; n >= 0;) {
      const int after = node(n).next;
      node(n).next = target;
      n = n == piece.open_last ? -1 : after;
    }
  }

  Piece materialized(Piece piece) {
    if (piece.entry >= 0) return piece;
    Piece empty = single({.kind = Kind::empty}, 0, 0);
    empty.first_group = piece.first_group;
    empty.end_group = piece.end_group;
    return empty;
  }

  static void hold_groups(Piece& piece, const Piece& part) {
    if (part.first_group == part.end_group) return;
    if (piece.first_group == piece.end_group) {
      piece.first_group = part.first_group;
      piece.end_group = part.end_group;
      return;
    }
    piece.first_group = std::min(piece.first_group, part.first_group);
    piece.end_group = std::max(piece.end_group, part.end_group);
  }

  Piece then(Piece first, const Piece& second) {
    if (first.entry < 0) {
      Piece both = second;
      hold_groups(both, first);
      return both;
    }
    if (second.entry < 0) {
      hold_groups(first, second);
      return first;
    }
    close(first, second.entry);
    first.open_first = second.open_first;
    first.open_last = second.open_last;
    first.least = add_lengths(first.least, second.least);
    first.least_without_calls = add_lengths(first.least_without_calls, second.least_without_calls);
    first.most = add_lengths(first.most, second.most);
    first.plain = first.plain && second.plain;
    hold_groups(first, second);
    return first;
  }

  // Alternatives up to the ")" closing the group or the end of the source.
  Piece alternation(bool ignore_case) {
    const int start = consumed_;
    Piece first = sequence(ignore_case);
    if (peek() != '|' || at_end()) return first;
    // Alternatives nested in these are read, and taken off, above them.
    const std::size_t bottom = alternatives_.size();
    alternatives_.push_back(materialized(first));
    while (peek() == '|' && !at_end()) {
      ++i_;
      consumed_ = start;
      const Piece next = materialized(sequence(ignore_case));
      alternatives_.push_back(next);
    }
    const auto pieces = std::span(alternatives_).subspan(bottom);
    const int from = static_cast<int>(branches_.size());
    Piece all =
        single({.kind = Kind::alternation, .alternation = {from, static_cast<int>(pieces.size())}}, 0, 0);
    all.open_first = all.open_last = -1;
    all.least = all.least_without_calls = kUnbounded;
    for (const Piece& piece : pieces) {
      branches_.push_back(piece.entry);
      if (all.open_first < 0) {
        all.open_first = piece.open_first;
      } else {
        node(all.open_last).next = piece.open_first;
      }
      all.open_last = piece.open_last;
      all.least = std::min(all.least, piece.least);
      all.least_without_calls = std::min(all.least_without_calls, piece.least_without_calls);
      all.most = std::max(all.most, piece.most);
      all.plain = all.plain && piece.plain;
      all.bare_anchor = all.bare_anchor || piece.bare_anchor;
      all.optional_sequence = all.optional_sequence || piece.optional_sequence;
      hold_groups(all, piece);
    }
    alternatives_.resize(bottom);
    consumed_ = add_lengths(start, all.least);
    return all;
  }

  Piece sequence(bool ignore_case) {
    Piece piece;
    piece.first_group = piece.end_group = groups_ + 1;
    int literal = -1;  // the node ending the sequence where it is a literal that may grow
    int atoms = 0;
    int optional_atoms = 0;
    bool optional_sequence = false;
    while (!at_end() && peek() != '|' && peek() != ')') {
      // An option switched on its own holds for the rest of the group, later alternatives included.
      if (const auto option = isolated_option(ignore_case)) {
        const Piece after = alternation(*option);
        Piece rest = then(piece, after);
        rest.bare_anchor = false;
        rest.optional_sequence = optional_sequence || after.optional_sequence || rest.least == 0;
        return rest;
      }
      const std::size_t nodes_before = nodes_.size();
      const int consumed_before = consumed_;
      Piece atom = quantified(this->atom(ignore_case));
      if (atom.entry < 0) continue;  // a comment
      consumed_ = add_lengths(consumed_before, atom.least);
      piece.bare_anchor = ++atoms == 1 && atom.bare_anchor;
      optional_atoms += atom.optional_repeat;
      optional_sequence = optional_sequence || atom.optional_sequence;
      const bool one_character = nodes_.size() == nodes_before + 1 && node(atom.entry).kind == Kind::chars;
      if (literal >= 0 && one_character && append_to_literal(literal, atom.entry)) {
        nodes_.pop_back();
        node(literal).next = -1;
        piece.least = add_lengths(piece.least, 1);
        piece.least_without_calls = add_lengths(piece.least_without_calls, 1);
        piece.most = add_lengths(piece.most, 1);
        continue;
      }
      piece = then(piece, atom);
      literal = one_character ? atom.entry : -1;
    }
    piece.optional_repeat = atoms == 1 && optional_atoms == 1;
    piece.optional_sequence = optional_sequence || (piece.least == 0 && optional_atoms >= 2);
    return piece;
  }

  // The letter `c` and its other case make a set matching it ignoring case.
  static bool is_folded_letter(const CharSet& set, int c) {
    return ascii_is_letter(static_cast<char>(c)) && members_up_to_two(set) == 2 && has(set, c ^ 0x20);
  }

  // Appends the character node `last` to the literal or the character node before it, when
  // both match exactly or both ignore case. A literal ignoring case holds no letter of one case
  // only, nor one matching exactly any letter.
  bool append_to_literal(int before, int last) {
    const CharSet& set = sets_[node(last).chars.set];
    const int members = members_up_to_two(set);
    const int c = set[0] ? std::countr_zero(set[0]) : 64 + std::countr_zero(set[1]);
    const bool folded = members == 2 && is_folded_letter(set, c);
    if (members != 1 && !folded) return false;
    const bool letter = ascii_is_letter(static_cast<char>(c));
    Node& literal = node(before);
    if (literal.kind == Kind::chars) {
      const CharSet& first = sets_[literal.chars.set];
      const int f = first[0] ? std::countr_zero(first[0]) : 64 + std::countr_zero(first[1]);
      const bool first_folded = is_folded_letter(first, f);
      if (members_up_to_two(first) != 1 && !first_folded) return false;
      if (first_folded != folded && (first_folded ? letter : ascii_is_letter(static_cast<char>(f))))
        return false;
      literal.kind = first_folded || folded ? Kind::folded_literal : Kind::literal;
      literal.literal = {.text = static_cast<int>(literals_.size()), .length = 1};
      literals_.push_back(first_folded ? ascii_lower(static_cast<char>(f)) : static_cast<char>(f));
    } else {
      const std::string_view text(literals_.data() + literal.literal.text,
                                  static_cast<std::size_t>(literal.literal.length));
      const bool literal_folded = literal.kind == Kind::folded_literal;
      if (folded && !literal_folded && std::ranges::any_of(text, ascii_is_letter)) return false;
      if (!folded && literal_folded && letter) return false;
      if (folded) literal.kind = Kind::folded_literal;
    }
    literals_.push_back(folded ? ascii_lower(static_cast<char>(c)) : static_cast<char>(c));
    ++literal.literal.length;
    return true;
  }

  // Options switched on their own, as "(?i)": whether case is then ignored.
  std::optional<bool> isolated_option(bool ignore_case) {
    if (s_.substr(i_, 2) != "(?" || std::string_view("imx-").find(peek(2)) == std::string_view::npos)
      return std::nullopt;
    const std::size_t at = i_;
    i_ += 2;
    char end = 0;
    const bool ignores_case = read_options(ignore_case, end);
    if (end == ')') return ignores_case;
    i_ = at;  // a group with options
    return std::nullopt;
  }

  // Options after "(?", to the ":" or ")" ending them (`end`): whether case is then ignored.
  // "m" and "x" may only be switched off, as they are.
  bool read_options(bool ignore_case, char& end) {
    bool off = false;
    for (;;) {
      const char c = take();
      if (c == ':' || c == ')') {
        end = c;
        return ignore_case;
      }
      if (c == '-') {
        off = true;
      } else if (c == 'i') {
        ignore_case = !off;
      } else if (!off || (c != 'm' && c != 'x')) {
        throw Refused{};
      }
    }
  }

  Piece quantified(Piece atom) {
    int min = 0, max = 0;
    const char c = peek();
    bool interval = false;
    if (c == '*') {
      max = kUnbounded;
    } else if (c == '+') {
      min = 1;
      max = kUnbounded;
    } else if (c == '?') {
      max = 1;
    } else if (c == '{' && read_interval(min, max)) {
      interval = true;
    } else {
      return atom;
    }
    if (!interval) ++i_;
    Mode mode = Mode::greedy;
    if (peek() == '?') {
      if (interval && min == max) throw Refused{};  // "{n}?" is "(?:x{n})?" here
      mode = Mode::lazy;
      ++i_;
    } else if (peek() == '+') {
      if (interval) throw Refused{};  // "{n,m}+" repeats the interval
      mode = Mode::possessive;
      ++i_;
    }
    // A body that may match nothing is where Oniguruma's empty-loop checks decide, unless it is
    // tried at most once.
    if (atom.entry < 0 || atom.bare_anchor || (atom.least == 0 && max > 1)) throw Refused{};
    Piece repeated = repeat(atom, min, max, mode);
    // An interval may repeat a repeat, as in "\s+{0,1}"; Oniguruma reduces some such pairs, to
    // the same matches where both are greedy.
    if (peek() == '{' && interval_follows()) {
      if (mode != Mode::greedy) throw Refused{};
      const std::size_t at = i_;
      int outer_min = 0, outer_max = 0;
      read_interval(outer_min, outer_max);
      if (peek() == '?' || peek() == '+') throw Refused{};
      i_ = at;
      return quantified(repeated);
    }
    if (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{') throw Refused{};
    return repeated;
  }

  Piece repeat(const Piece& body, int min, int max, Mode mode) {
    Piece piece = body;
    piece.optional_repeat = min == 0 && node(body.entry).kind != Kind::alternation;
    piece.least = multiply_length(body.least, min);
    piece.least_without_calls = multiply_length(body.least_without_calls, min);
    piece.most = multiply_length(body.most, max);
    // One character repeated: a node of its own, no counter and no recursion per repeat.
    if (body.entry == static_cast<int>(nodes_.size()) - 1 && node(body.entry).kind == Kind::chars) {
      Node& repeated = node(body.entry);
      repeated.kind = Kind::char_repeat;
      repeated.char_repeat = {.set = repeated.chars.set, .least = min, .most = max, .mode = mode};
      return piece;
    }
    const int loop = add({.kind = Kind::repeat,
                          .repeat = {.body = body.entry,
                                     .least = min,
                                     .most = max,
                                     .number = repeats_++,
                                     .mode = mode == Mode::lazy ? Mode::lazy : Mode::greedy}});
    close(body, add({.kind = Kind::repeat_tail, .repeat_tail = {loop}}));
    piece.entry = piece.open_first = piece.open_last = loop;
    if (mode != Mode::possessive) return piece;
    close(piece, add({.kind = Kind::accept}));
    piece.entry = piece.open_first = piece.open_last = add({.kind = Kind::atomic,
                                                            .held = {.body = loop,
                                                                     .first_group = piece.first_group,
                                                                     .end_group = piece.end_group,
                                                                     .negative = false}});
    piece.plain = false;
    return piece;
  }

  bool interval_follows() {
    const std::size_t at = i_;
    int min = 0, max = 0;
    const bool interval = read_interval(min, max);
    i_ = at;
    return interval;
  }

  // "{n}", "{n,}", "{,m}" or "{n,m}" at the cursor, read past; false, the cursor not moved, when
  // the brace does not open one (it is then a character).
  bool read_interval(int& min, int& max) {
    std::size_t j = i_ + 1;
    auto number = [&](int& value) {
      const std::size_t start = j;
      long n = 0;
      while (j < s_.size() && ascii_is_digit(s_[j])) {
        n = n * 10 + (s_[j] - '0');
        if (n > kMostRepeatCount) throw Refused{};
        ++j;
      }
      value = static_cast<int>(n);
      return j > start;
    };
    const bool has_min = number(min);
    if (!has_min) min = 0;
    if (j < s_.size() && s_[j] == ',') {
      ++j;
      if (!number(max)) max = kUnbounded;
      if (!has_min && max == kUnbounded) return false;  // "{,}"
    } else {
      if (!has_min) return false;
      max = min;
    }
    if (j >= s_.size() || s_[j] != '}') return false;
    if (min > max) throw Refused{};
    i_ = j + 1;
    return true;
  }

  Piece chars(const CharSet& set) {
    return single({.kind = Kind::chars, .chars = {sets_.intern(set)}}, 1, 1);
  }
  // One character, by its code: most of a source, so its set is looked up once.
  Piece one_char(int code, bool ignore_case) {
    if (code >= 0x80) return chars(character(code, ignore_case));
    int& set = char_sets_[ignore_case ? 1 : 0][static_cast<std::size_t>(code)];
    if (set < 0) set = sets_.intern(character(code, ignore_case));
    return single({.kind = Kind::chars, .chars = {set}}, 1, 1);
  }
  Piece assertion(Assertion which) {
    Piece piece = single({.kind = Kind::assertion, .assertion = {which}}, 0, 0);
    piece.bare_anchor = true;
    return piece;
  }

  Piece atom(bool ignore_case) {
    const char c = take();
    switch (c) {
      case '(':
        return group(ignore_case);
      case '[':
        return chars(char_class(ignore_case));
      case '.': {
        CharSet set{};
        add_range(set, 0, 127);
        set[0] &= ~(std::uint64_t{1} << '\n');
        return chars(set);
      }
      case '^':
        return assertion(Assertion::line_start);
      case '$':
        return assertion(Assertion::line_end);
      case '\\':
        return escape(ignore_case);
      case '*':
      case '+':
      case '?':
        throw Refused{};
      case '{': {
        --i_;
        int min = 0, max = 0;
        if (read_interval(min, max)) throw Refused{};  // a repeat of nothing
        ++i_;
        return one_char('{', ignore_case);
      }
      default:
        return one_char(utf8_code(c), ignore_case);
    }
  }

  // The code of the character whose UTF-8 encoding starts with `lead`, read past.
  int utf8_code(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte < 0x80) return byte;
    const int continuations = byte >= 0xF8 ? -1 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
    if (continuations < 0) throw Refused{};
    int code = byte & (0x3F >> continuations);
    for (int i = 0; i < continuations; ++i) {
      const auto next = static_cast<unsigned char>(take());
      if ((next & 0xC0) != 0x80) throw Refused{};
      code = (code << 6) | (next & 0x3F);
    }
    // Oniguruma reads an overlong encoding of an ASCII character as that character, syntax and all,
    // and refuses a code beyond Unicode's.
    if (code < 0x80 || code > 0x10FFFF) throw Refused{};
    return code;
  }

  // The set of one character, by its code; one beyond ASCII is in no ASCII text. Under case
  // folding some fold into ASCII, as the Kelvin sign into "k", which the matcher does not follow.
  static CharSet character(int c, bool ignore_case) {
    CharSet set{};
    if (c >= 0x80) {
      if (ignore_case) throw Refused{};
      return set;
    }
    add_char(set, c);
    if (ignore_case && ascii_is_letter(static_cast<char>(c))) add_char(set, c ^ 0x20);
    return set;
  }

  // A capturing group, the cursor past its "(" and its name if any; numbered with the unnamed
  // ones, as the option to capture those has Oniguruma do.
  Piece capture(bool ignore_case, std::string_view name = {}) {
    const int group = ++groups_;
    if (!name.empty()) {
      if (named_group(name) > 0) throw Refused{};  // a name twice
      names_.push_back({name, group});
    }
    shapes_.emplace_back();
    group_nodes_.emplace_back();
    enclosing_.push_back({group, consumed_});
    Piece body = alternation(ignore_case);
    enclosing_.pop_back();
    if (take() != ')') throw Refused{};
    const Piece open = single({.kind = Kind::open, .group = {group}}, 0, 0);
    const Piece close = single({.kind = Kind::close, .group = {group}}, 0, 0);
    group_nodes_[static_cast<std::size_t>(group) - 1] = {open.entry, close.entry};
    shapes_[static_cast<std::size_t>(group)] = {body.least, body.least_without_calls, groups_ + 1};
    Piece piece = then(then(open, body), close);
    hold_groups(piece, {.first_group = group, .end_group = groups_ + 1});
    return piece;
  }

  // A group's name up to `close`, read past it.
  std::string_view group_name(char close) {
    const std::size_t start = i_;
    if (!ascii_is_letter(peek()) && peek() != '_') throw Refused{};
    while (ascii_is_letter(peek()) || ascii_is_digit(peek()) || peek() == '_') ++i_;
    const std::string_view name = s_.substr(start, i_ - start);
    if (take() != close) throw Refused{};
    return name;
  }
  int named_group(std::string_view name) const {
    for (const auto& [known, group] : names_)
      if (known == name) return group;
    return 0;
  }

  // "<n>", "'n'", "<name>" or "'name'" after "\g" or "\k", read past: the group's number.
  // A name is read only after its group has opened.
  int group_reference() {
    const char open = take();
    if (open != '<' && open != '\'') throw Refused{};
    const char close = open == '<' ? '>' : '\'';
    if (!ascii_is_digit(peek())) {
      const int group = named_group(group_name(close));
      if (group == 0) throw Refused{};
      return group;
    }
    const int group = group_number(0);
    // Relative numbers and the whole pattern are not read.
    if (take() != close || group == 0) throw Refused{};
    return group;
  }

  // A group's number: `leading`, then the digits at the cursor, read past.
  int group_number(int leading) {
    int group = leading;
    while (ascii_is_digit(peek())) {
      group = group * 10 + (take() - '0');
      if (group > kMostRepeatCount) throw Refused{};  // more groups than any source has
    }
    return group;
  }

  Piece group(bool ignore_case) {
    if (peek() != '?') return capture(ignore_case);
    ++i_;
    if (peek() == '\'' || (peek() == '<' && peek(1) != '=' && peek(1) != '!')) {
      const char close = take() == '<' ? '>' : '\'';
      return capture(ignore_case, group_name(close));
    }
    const char kind = take();
    const std::size_t nodes_before = nodes_.size();
    if (kind == '#') {
      // Oniguruma reads a comment character by character, refusing what is not UTF-8; a backslash
      // escapes the next, a ")" too.
      for (char c = take(); c != ')'; c = take()) utf8_code(c == '\\' ? take() : c);
      return {};
    }
    bool negative = false;
    bool behind = false;
    bool group_ignores_case = ignore_case;
    if (kind == '<' && (peek() == '=' || peek() == '!')) {
      behind = true;
      negative = take() == '!';
    } else if (kind == '=' || kind == '!') {
      negative = kind == '!';
    } else if (std::string_view("imx-").find(kind) != std::string_view::npos) {
      --i_;
      char end = 0;
      group_ignores_case = read_options(ignore_case, end);
      if (end != ':') throw Refused{};
    } else if (kind != ':' && kind != '>') {
      throw Refused{};
    }
    Piece body = alternation(group_ignores_case);
    if (take() != ')') throw Refused{};
    if (kind == ':') return body;
    if (kind != '=' && kind != '!' && kind != '<' && kind != '>') {
      body.bare_anchor = false;  // a group with options: a group of its own to Oniguruma
      return body;
    }
    body = materialized(body);
    if (behind) {
      // Oniguruma refuses the end of the text in a look-behind.
      const auto ends_text = [](const Node& node) {
        return node.kind == Kind::assertion && (node.assertion.which == Assertion::text_end ||
                                                node.assertion.which == Assertion::text_end_or_newline);
      };
      if (std::any_of(nodes_.begin() + static_cast<std::ptrdiff_t>(nodes_before), nodes_.end(), ends_text))
        throw Refused{};
      return look_behind(body, negative);
    }
    close(body, add({.kind = Kind::accept}));
    Piece piece = single({.kind = kind == '>' ? Kind::atomic : Kind::look_ahead,
                          .held = {.body = body.entry,
                                   .first_group = body.first_group,
                                   .end_group = body.end_group,
                                   .negative = negative}},
                         kind == '>' ? body.least : 0, kind == '>' ? body.most : 0);
    piece.first_group = body.first_group;
    piece.end_group = body.end_group;
    piece.plain = false;
    piece.bare_anchor = kind != '>';
    // A look-ahead matches nothing, but cannot be passed without a call where its body cannot.
    if (kind == '>' || body.least_without_calls >= kUnbounded)
      piece.least_without_calls = body.least_without_calls;
    return piece;
  }

  // A look-behind tries each length its body may match, back from where it stands, however long;
  // it holds no captures, and no look-around, whose own backtracking would matter.
  Piece look_behind(const Piece& body, bool negative) {
    if (body.first_group != body.end_group || !body.plain || body.optional_sequence) throw Refused{};
    close(body, add({.kind = Kind::accept_behind}));
    Piece piece = single(
        {.kind = Kind::look_behind,
         .look_behind = {.body = body.entry, .least = body.least, .most = body.most, .negative = negative}},
        0, 0);
    piece.bare_anchor = true;
    piece.plain = false;  // Oniguruma refuses a look-behind in a look-behind
    return piece;
  }

  Piece escape(bool ignore_case) {
    const char c = take();
    switch (c) {
      case 'A':
        return assertion(Assertion::text_start);
      case 'z':
        return assertion(Assertion::text_end);
      case 'Z':
        return assertion(Assertion::text_end_or_newline);
      case 'G':
        return assertion(Assertion::search_start);
      case 'b':
        return assertion(Assertion::word_boundary);
      case 'B':
        return assertion(Assertion::not_word_boundary);
      case 'g':
        return call();
      case 'k':
        return back_reference(group_reference(), ignore_case);
      default:
        if (c >= '1' && c <= '9') return back_reference(group_number(c - '0'), ignore_case);
        if (is_class_letter(c)) return chars(class_escape(c, ignore_case));
        return one_char(escaped_character(c), ignore_case);
    }
  }

  // "\g<n>" or "\g'n'": runs group n where it stands; its captures are those of its last run.
  Piece call() {
    const int target = group_reference();
    for (const auto& [group, consumed] : enclosing_)
      if (consumed == consumed_) zero_offset_calls_.push_back({group, target});
    Piece piece = single({.kind = Kind::call, .call = {.group = target, .body = -1}}, 1, kUnbounded);
    piece.least_without_calls = kUnbounded;
    hold_groups(piece, {.first_group = target, .end_group = target + 1});
    piece.plain = false;
    calls_.push_back(piece.entry);
    return piece;
  }

  // "\1" or "\k<1>": the text group 1 last captured, if it closed before here; digits after a
  // backslash mean that to Oniguruma then.
  Piece back_reference(int group, bool ignore_case) {
    if (group > groups_) throw Refused{};
    for (const auto& [open, consumed] : enclosing_)
      if (open == group) throw Refused{};
    back_references_ = true;
    Piece piece = single({.kind = Kind::backref, .backref = {group, ignore_case}}, 0, kUnbounded);
    piece.plain = false;
    return piece;
  }

  // Points each call at its group. Every group then keeps the start of each of its entries: a
  // group holding a call to one around it is entered again before it ends, and then spans its
  // own entry, as to Oniguruma.
  void link_calls() {
    for (const int call : calls_) {
      Node& node = nodes_[static_cast<std::size_t>(call)];
      Node::Call& call_node = node.call;
      if (call_node.group > groups_) throw Refused{};
      call_node.body =
          nodes_[static_cast<std::size_t>(group_nodes_[static_cast<std::size_t>(call_node.group) - 1].first)]
              .next;
    }
    for (const auto& [open, close] : group_nodes_) {
      nodes_[static_cast<std::size_t>(open)].kind = Kind::open_called;
      nodes_[static_cast<std::size_t>(close)].kind = Kind::close_called;
    }
  }

  static bool is_class_letter(char c) {
    return std::string_view("wWsSdDhHpP").find(c) != std::string_view::npos;
  }

  // \w, \s, \d, \h, \p{...} and their complements, on ASCII text; the letter read.
  CharSet class_escape(char c, bool ignore_case) {
    const bool negated = ascii_is_upper(c);
    switch (ascii_lower(c)) {
      case 'w':
        return named_class("word", negated, ignore_case);
      case 's':
        return named_class("space", negated, ignore_case);
      case 'd':
        return named_class("digit", negated, ignore_case);
      case 'h':
        return named_class("xdigit", negated, ignore_case);
      default:
        return property(negated, ignore_case);
    }
  }

  // The code of the character an escape other than a class or an anchor stands for.
  int escaped_character(char c) {
    switch (c) {
      case 't':
        return '\t';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 'f':
        return '\f';
      case 'v':
        return '\v';
      case 'a':
        return '\a';
      case 'e':
        return '\x1b';
      case 'x': {
        if (peek() == '{') return code_point(16, 8);
        // Two digits give a byte, not a character: beyond ASCII, part of one to Oniguruma.
        const int byte = code_point(16, 2);
        if (byte >= 0x80) throw Refused{};
        return byte;
      }
      case 'u':
        return code_point(16, 4, 4);
      case '0':
        --i_;
        return code_point(8, 3);
      default:
        if (ascii_is_letter(c) || ascii_is_digit(c) || static_cast<unsigned char>(c) >= 0x80) throw Refused{};
        return c;
    }
  }

  // Digits of a character's code at the cursor, braced or at most `most` of them.
  int code_point(int base, int most, int least = 1) {
    const bool braced = peek() == '{';
    if (braced) ++i_;
    long value = 0;
    int digits = 0;
    while (digits < most && !at_end()) {
      const char c = ascii_lower(peek());
      const int digit = ascii_is_digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
      if (digit >= base) break;
      value = value * base + digit;
      ++digits;
      ++i_;
    }
    if (digits < least || (braced && take() != '}') || value > 0x10FFFF) throw Refused{};
    return static_cast<int>(value);
  }

  // One member of a class, or the end of a range: a character, escaped or not.
  int class_character(char c) {
    if (c != '\\') return utf8_code(c);
    const char e = take();
    return e == 'b' ? '\b' : escaped_character(e);
  }

  CharSet char_class(bool ignore_case) {
    CharSet set{};
    const bool negated = peek() == '^';
    if (negated) ++i_;
    bool first = true;
    for (;;) {
      const char c = take();
      if (c == ']' && !first) break;
      first = false;
      // Ignoring case, a class holding the complement of a set may match two ASCII characters at
      // once, through a character beyond ASCII that folds into them (ß into "ss").
      if (ignore_case && ((c == '[' && peek() == ':' && peek(1) == '^') ||
                          (c == '\\' && (ascii_is_upper(peek()) || s_.substr(i_, 3) == "p{^"))))
        throw Refused{};
      if (c == '[') {
        add_all(set, peek() == ':' ? posix_bracket(ignore_case) : char_class(ignore_case));
        if (peek() == '-' && peek(1) != ']') throw Refused{};
        continue;
      }
      if (c == '&' && peek() == '&') throw Refused{};
      if (c == '\\' && is_class_letter(peek())) {
        add_all(set, class_escape(take(), ignore_case));
        if (peek() == '-' && peek(1) != ']') throw Refused{};
        continue;
      }
      const int from = class_character(c);
      if (peek() == '-' && i_ + 1 < s_.size() && peek(1) != ']') {
        ++i_;
        const char t = take();
        if (t == '[' || (t == '\\' && is_class_letter(peek()))) throw Refused{};
        const int to = class_character(t);
        if (to < from || (ignore_case && to >= 0x80)) throw Refused{};
        for (int x = from; x <= std::min(to, 127); ++x) add_all(set, character(x, ignore_case));
        continue;
      }
      add_all(set, character(from, ignore_case));
    }
    if (negated) complement(set);
    return set;
  }

  // "[:alpha:]" and the like inside a class, on ASCII text.
  CharSet posix_bracket(bool ignore_case) {
    const std::size_t close = s_.find(":]", i_ + 1);
    if (close == std::string_view::npos) throw Refused{};
    std::string_view name = s_.substr(i_ + 1, close - i_ - 1);
    i_ = close + 2;
    const bool negated = !name.empty() && name[0] == '^';
    if (negated) name.remove_prefix(1);
    return named_class(name, negated, ignore_case);
  }

  // "\p{Alpha}" and the like, or "\P{...}", on ASCII text.
  CharSet property(bool negated, bool ignore_case) {
    if (take() != '{') throw Refused{};
    if (peek() == '^') {
      negated = !negated;
      ++i_;
    }
    const std::size_t close = s_.find('}', i_);
    if (close == std::string_view::npos) throw Refused{};
    const std::string name = ascii_lowercase(s_.substr(i_, close - i_));
    i_ = close + 1;
    return named_class(name, negated, ignore_case, true);
  }

  // The classes of POSIX brackets and of the same Unicode properties, on ASCII text; with
  // `categories`, Unicode's general categories too, which only "\p{...}" names.
  static CharSet named_class(std::string_view name, bool negated, bool ignore_case, bool categories = false) {
    struct Class {
      std::string_view name;
      CharSet members;
      bool category;
      bool one_case;  // Oniguruma widens it to both cases under case folding; not followed here
    };
    static const std::vector<Class> kClasses = [] {
      auto members = [](auto test) {
        CharSet set{};
        for (int c = 0; c < 128; ++c)
          if (test(static_cast<char>(c))) add_char(set, c);
        return set;
      };
      auto among = [&](std::string_view chars) {
        return members([&](char c) { return chars.find(c) != std::string_view::npos; });
      };
      const CharSet letters = members(ascii_is_letter);
      const CharSet digits = members(ascii_is_digit);
      const CharSet upper = members(ascii_is_upper);
      const CharSet lower = members([](char c) { return ascii_is_letter(c) && !ascii_is_upper(c); });
      // Unicode's punctuation: ASCII's symbols, such as "$" or "+", are not.
      const CharSet symbols = among("$+<=>^`|~");
      const CharSet punctuation =
          members([](char c) { return c > 0x20 && c < 0x7f && !ascii_is_letter(c) && !ascii_is_digit(c); });
      CharSet alnum = letters, word = letters, punct = punctuation;
      add_all(alnum, digits);
      add_all(word, alnum);
      add_char(word, '_');
      for (std::size_t i = 0; i < punct.size(); ++i) punct[i] &= ~symbols[i];
      const CharSet none{};
      return std::vector<Class>{
          {"alpha", letters, false, false},
          {"digit", digits, false, false},
          {"alnum", alnum, false, false},
          {"word", word, false, false},
          {"xdigit", members([](char c) {
             return ascii_is_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f');
           }),
           false, false},
          {"space", members([](char c) { return (c >= '\t' && c <= '\r') || c == ' '; }), false, false},
          {"blank", among("\t "), false, false},
          {"cntrl", members([](char c) { return c < 0x20 || c == 0x7f; }), false, false},
          {"punct", punct, false, false},
          {"graph", members([](char c) { return c > 0x20 && c < 0x7f; }), false, false},
          {"print", members([](char c) { return c >= 0x20 && c < 0x7f; }), false, false},
          {"upper", upper, false, true},
          {"lower", lower, false, true},
          // General categories: in ASCII only letters, digits, punctuation and symbols.
          {"l", letters, true, false},
          {"lu", upper, true, true},
          {"ll", lower, true, true},
          {"lt", none, true, true},
          {"lm", none, true, false},
          {"lo", none, true, false},
          {"m", none, true, false},
          {"mn", none, true, false},
          {"mc", none, true, false},
          {"me", none, true, false},
          {"n", digits, true, false},
          {"nd", digits, true, false},
          {"nl", none, true, false},
          {"no", none, true, false},
          {"p", punct, true, false},
          {"s", symbols, true, false},
          {"sm", among("+<=>|~"), true, false},
          {"sc", among("$"), true, false},
          {"sk", among("^`"), true, false},
          {"so", none, true, false},
      };
    }();
    const auto entry = std::ranges::find(kClasses, name, &Class::name);
    if (entry == kClasses.end() || (entry->category && !categories) || (ignore_case && entry->one_case))
      throw Refused{};
    CharSet set = entry->members;
    if (negated) complement(set);
    return set;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<Node>& nodes_;
  SetTable& sets_;
  std::string& literals_;
  std::vector<int>& branches_;
  int groups_ = 0;
  int repeats_ = 0;
  std::array<std::array<int, 128>, 2> char_sets_ = [] {
    std::array<std::array<int, 128>, 2> unknown;
    for (auto& sets : unknown) sets.fill(-1);
    return unknown;
  }();  // the set of each ASCII character, exact and ignoring case, once interned
  std::vector<Piece> alternatives_;               // of the alternations being read, innermost last
  std::vector<GroupShape> shapes_;                // of each group, by number from 1 on
  std::vector<std::pair<int, int>> group_nodes_;  // each group's open and close nodes
  std::vector<int> calls_;
  // The least length matched from the start of the source to the cursor; and, for each group open
  // there, that length where it opened. A call where the two are equal may run again before a
  // character is matched.
  int consumed_ = 0;
  std::vector<std::pair<int, int>> enclosing_;
  bool back_references_ = false;
  std::vector<std::pair<std::string_view, int>> names_;  // of named groups, with their numbers
  std::vector<std::pair<int, int>> zero_offset_calls_;   // from the group holding it to the called
};

// Where in a text each node may match: the characters there, the end of the text, or kRest where
// an accept node lets what follows its look-ahead or atomic group decide.
class FirstCharacters {
 public:
  FirstCharacters(const std::vector<Node>& nodes, SetTable& sets, const std::string& literals,
                  const std::vector<int>& branches)
      : nodes_(nodes), sets_(sets), literals_(literals), branches_(branches), memo_(nodes.size(), kUnknown) {}

  // The node's set where it narrows where the node may match; -1 where it does not.
  int narrowing(int n) {
    const CharSet set = of(n);
    return is_everything(set) || has(set, kRest) ? -1 : sets_.intern(set);
  }

  CharSet of(int n) {
    const auto index = static_cast<std::size_t>(n);
    if (memo_[index] >= 0) return sets_[memo_[index]];
    if (memo_[index] == kWorking) return everything();  // a loop back: no narrowing
    memo_[index] = kWorking;
    const Node& node = nodes_[index];
    CharSet set{};
    switch (node.kind) {
      case Kind::chars:
        set = sets_[node.chars.set];
        break;
      case Kind::literal:
      case Kind::folded_literal: {
        const char c = literals_[static_cast<std::size_t>(node.literal.text)];
        add_char(set, static_cast<unsigned char>(c));
        if (node.kind == Kind::folded_literal) add_char(set, static_cast<unsigned char>(ascii_upper(c)));
        break;
      }
      case Kind::char_repeat:
        set = sets_[node.char_repeat.set];
        if (node.char_repeat.least == 0) add_all(set, of(node.next));
        break;
      case Kind::empty:
      case Kind::open:
      case Kind::close:
      case Kind::open_called:
      case Kind::look_behind:
        set = of(node.next);
        break;
      case Kind::call:
        set = of(node.call.body);
        break;
      case Kind::close_called:  // a called entry goes on after its call
      case Kind::backref:
        set = everything();
        break;
      case Kind::alternation:
        for (int i = 0; i < node.alternation.count; ++i)
          add_all(set, of(branches_[static_cast<std::size_t>(node.alternation.branches + i)]));
        break;
      case Kind::repeat:
        set = of(node.repeat.body);
        if (node.repeat.least == 0) add_all(set, of(node.next));
        break;
      case Kind::repeat_tail: {
        const Node& repeat = nodes_[static_cast<std::size_t>(node.repeat_tail.repeat)];
        set = of(repeat.repeat.body);
        add_all(set, of(repeat.next));
        break;
      }
      case Kind::look_ahead:
        set = node.held.negative ? of(node.next) : through(of(node.held.body), node.next);
        break;
      case Kind::atomic:
        set = through(of(node.held.body), node.next);
        break;
      case Kind::assertion:
        if (const Assertion which = node.assertion.which;
            which == Assertion::line_end || which == Assertion::text_end_or_newline) {
          add_char(set, '\n');
          add_char(set, kEnd);
        } else if (node.assertion.which == Assertion::text_end) {
          add_char(set, kEnd);
        } else {
          set = of(node.next);
        }
        break;
      case Kind::accept:
      case Kind::accept_behind:
        add_char(set, kRest);
        break;
      case Kind::match:
        set = everything();
        break;
    }
    memo_[index] = sets_.intern(set);
    return set;
  }

 private:
  // A body's first characters, those of what follows it where the body may match nothing.
  CharSet through(CharSet body, int next) {
    if (!has(body, kRest)) return body;
    body[kRest >> 6] &= ~(std::uint64_t{1} << (kRest & 63));
    add_all(body, of(next));
    return body;
  }

  static constexpr int kUnknown = -1;
  static constexpr int kWorking = -2;

  const std::vector<Node>& nodes_;
  SetTable& sets_;
  const std::string& literals_;
  const std::vector<int>& branches_;
  std::vector<int> memo_;  // a set's index, or kUnknown or kWorking
};

}  // namespace

AsciiRegex::~AsciiRegex() = default;
AsciiRegex::AsciiRegex(AsciiRegex&&) noexcept = default;
AsciiRegex& AsciiRegex::operator=(AsciiRegex&&) noexcept = default;

std::optional<AsciiRegex> AsciiRegex::compile(std::string_view source) {
  AsciiRegex regex;
  regex.nodes_.reserve(source.size() + 2);  // a source makes fewer nodes than it has characters
  SetTable sets(regex.sets_);
  try {
    Compiler compiler(source, regex.nodes_, sets, regex.literals_, regex.branches_);
    regex.start_ = compiler.compile();
    regex.groups_ = compiler.groups();
    regex.repeats_ = compiler.repeats();
    regex.calls_ = compiler.calls();
    regex.memoizable_ = !regex.calls_ && !compiler.back_references();
  } catch (const Refused&) {
    return std::nullopt;
  }
  // Where the matcher skips what cannot match: branches, what follows a repeated character, and
  // where a look-behind's body starts.
  FirstCharacters first(regex.nodes_, sets, regex.literals_, regex.branches_);
  for (std::size_t n = 0; n < regex.nodes_.size(); ++n) {
    const Node& node = regex.nodes_[n];
    if (node.kind == Node::Kind::alternation) {
      for (int i = 0; i < node.alternation.count; ++i) {
        const int entry = regex.branches_[static_cast<std::size_t>(node.alternation.branches + i)];
        regex.nodes_[static_cast<std::size_t>(entry)].first = first.narrowing(entry);
      }
    } else if (node.kind == Node::Kind::char_repeat) {
      regex.nodes_[static_cast<std::size_t>(node.next)].first = first.narrowing(node.next);
    } else if (node.kind == Node::Kind::look_behind) {
      regex.nodes_[static_cast<std::size_t>(node.look_behind.body)].first =
          first.narrowing(node.look_behind.body);
    }
  }
  regex.memoizable_ =
      regex.memoizable_ && std::ranges::none_of(regex.nodes_, [](const Node& node) {
        return node.kind == Node::Kind::repeat &&
               (node.repeat.least > 1 || (node.repeat.most > 1 && node.repeat.most != kUnbounded));
      });
  regex.first_ = first.of(regex.start_);
  regex.starts_anywhere_ = is_everything(regex.first_) || has(regex.first_, kRest);
  regex.only_at_search_start_ = regex.starts_at_search_start(regex.start_);
  return regex;
}

bool AsciiRegex::starts_at_search_start(int n) const {
  const Node& node = nodes_[static_cast<std::size_t>(n)];
  switch (node.kind) {
    case Node::Kind::open:
    case Node::Kind::open_called:
    case Node::Kind::empty:
      return starts_at_search_start(node.next);
    case Node::Kind::assertion:
      return node.assertion.which == Assertion::search_start || starts_at_search_start(node.next);
    case Node::Kind::alternation:
      for (int i = 0; i < node.alternation.count; ++i)
        if (!starts_at_search_start(branches_[static_cast<std::size_t>(node.alternation.branches + i)]))
          return false;
      return true;
    default:
      return false;
  }
}

}  // namespace sorvel::highlight
