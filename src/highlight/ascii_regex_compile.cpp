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
#include "highlight/pattern_syntax.hpp"

namespace sorvel::highlight {
namespace {

using namespace ascii_regex;
using Node = AsciiRegex::Node;
using Kind = Node::Kind;

// Larger counts are rare in grammars.
constexpr int kMostRepeatCount = 1000;

// Reading inside one element of a source: an escape's digits or name, a class's members.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  std::size_t from = 0;  // where `s` starts in the source

  bool at_end() const { return i >= s.size(); }
  char peek(std::size_t ahead = 0) const { return i + ahead < s.size() ? s[i + ahead] : '\0'; }
  [[noreturn]] void refuse() const { throw NotSupported{from + i}; }
  char take() {
    if (at_end()) refuse();
    return s[i++];
  }
};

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
// read from the source's elements into the program.
class Compiler {
 public:
  Compiler(std::string_view source, const PatternElements& elements, std::vector<Node>& nodes, SetTable& sets,
           std::string& literals, std::vector<int>& branches)
      : s_(source),
        elements_(elements),
        nodes_(nodes),
        sets_(sets),
        literals_(literals),
        branches_(branches) {}

  // The first node of the program.
  int compile() {
    shapes_.resize(1);
    Piece whole = alternation(false);
    if (k_ != elements_.size()) refuse();
    const int match = add({.kind = Kind::match});
    if (!calls_.empty()) {
      if (back_references_) refuse();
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
      if (shape.least == 0 || shape.least_without_calls >= kUnbounded) refuse();
    }
    std::vector<char> state(shapes_.size(), 0);  // unvisited, on the path, done
    auto visit = [&](auto& self, int group) -> void {
      state[static_cast<std::size_t>(group)] = 1;
      for (const auto& [from, to] : zero_offset_calls_) {
        if (from != group) continue;
        if (state[static_cast<std::size_t>(to)] == 1) refuse();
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

  [[noreturn]] void refuse() const {
    throw NotSupported{k_ < elements_.size() ? elements_[k_].begin : s_.size()};
  }
  bool at(ElementKind kind) const { return k_ < elements_.size() && elements_[k_].kind == kind; }
  std::string_view text(const PatternElement& element) const { return element.text(s_); }
  // A cursor inside the element, `skip` characters in.
  Cursor inside(const PatternElement& element, std::size_t skip) const {
    return {text(element), skip, element.begin};
  }
  void expect_close() {
    if (!at(ElementKind::close)) refuse();
    ++k_;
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
    if (!at(ElementKind::bar)) return first;
    // Alternatives nested in these are read, and taken off, above them.
    const std::size_t bottom = alternatives_.size();
    alternatives_.push_back(materialized(first));
    while (at(ElementKind::bar)) {
      ++k_;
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
    while (k_ < elements_.size() && !at(ElementKind::bar) && !at(ElementKind::close)) {
      // An option switched on its own holds for the rest of the group, later alternatives included.
      if (at(ElementKind::options)) {
        const Piece after = alternation(read_options(text(elements_[k_++]), ignore_case));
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

  // The options of "(?imx-imx)" or "(?imx-imx:": whether case is then ignored. "m" and "x" may
  // only be switched off, as they are.
  bool read_options(std::string_view options, bool ignore_case) const {
    bool off = false;
    for (const char c : options.substr(2, options.size() - 3)) {
      if (c == '-') {
        off = true;
      } else if (c == 'i') {
        ignore_case = !off;
      } else if (!off || (c != 'm' && c != 'x')) {
        refuse();
      }
    }
    return ignore_case;
  }

  struct Quantifier {
    int min = 0;
    int max = 0;
    Mode mode = Mode::greedy;
  };

  // A quantifier's counts and mode: "*", "+", "?", "{n}", "{n,}", "{,m}" or "{n,m}", then "?" for
  // lazy or "+" for possessive; "{n,m}" is lazy only, "{n}?" being "(?:x{n})?".
  Quantifier quantifier(const PatternElement& element) const {
    const std::string_view written = text(element);
    Quantifier q;
    if (written[0] != '{') {
      q.min = written[0] == '+' ? 1 : 0;
      q.max = written[0] == '?' ? 1 : kUnbounded;
      if (written.size() > 1) q.mode = written[1] == '?' ? Mode::lazy : Mode::possessive;
      return q;
    }
    Cursor in = inside(element, 1);
    const bool has_min = ascii_is_digit(in.peek());
    q.min = count(in);
    if (in.peek() == ',') {
      in.take();
      q.max = ascii_is_digit(in.peek()) ? count(in) : kUnbounded;
    } else {
      q.max = q.min;
    }
    if (!has_min && q.max == kUnbounded) refuse();  // not a quantifier to the reader either
    in.take();                                      // "}"
    if (in.peek() == '?') {
      if (q.min == q.max) refuse();
      q.mode = Mode::lazy;
    }
    if (q.min > q.max) refuse();
    return q;
  }

  // The digits at the cursor, read past: a count.
  static int count(Cursor& in) {
    long n = 0;
    while (ascii_is_digit(in.peek())) {
      n = n * 10 + (in.take() - '0');
      if (n > kMostRepeatCount) in.refuse();
    }
    return static_cast<int>(n);
  }

  Piece quantified(Piece atom) {
    if (!at(ElementKind::repeat)) return atom;
    const Quantifier q = quantifier(elements_[k_++]);
    // A body that may match nothing is where Oniguruma's empty-loop checks decide, unless it is
    // tried at most once.
    if (atom.entry < 0 || atom.bare_anchor || (atom.least == 0 && q.max > 1)) refuse();
    Piece repeated = repeat(atom, q.min, q.max, q.mode);
    if (!at(ElementKind::repeat)) return repeated;
    // An interval may repeat a repeat, as in "\s+{0,1}"; Oniguruma reduces some such pairs, to
    // the same matches where both are greedy.
    const std::string_view next = text(elements_[k_]);
    if (next[0] != '{' || q.mode != Mode::greedy || next.back() == '?') refuse();
    return quantified(repeated);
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
    const PatternElement& element = elements_[k_];
    const std::string_view written = text(element);
    switch (element.kind) {
      case ElementKind::open:
        ++k_;
        return group(element, ignore_case);
      case ElementKind::char_class: {
        Cursor in = inside(element, 1);
        const CharSet set = char_class(in, ignore_case);
        ++k_;
        return chars(set);
      }
      case ElementKind::any: {
        ++k_;
        CharSet set{};
        add_range(set, 0, 127);
        set[0] &= ~(std::uint64_t{1} << '\n');
        return chars(set);
      }
      case ElementKind::anchor:
        ++k_;
        return anchor(written);
      case ElementKind::escape: {
        if (!is_class_letter(written[1])) refuse();  // \R, \X and the like
        Cursor in = inside(element, 2);
        const CharSet set = class_escape(in, written[1], ignore_case);
        ++k_;
        return chars(set);
      }
      case ElementKind::back_reference: {
        Cursor in = inside(element, 1);
        const int group = written[1] == 'k' ? group_reference(element) : group_number(in);
        ++k_;
        return back_reference(group, ignore_case);
      }
      case ElementKind::call: {
        const int target = group_reference(element);
        ++k_;
        return call(target);
      }
      case ElementKind::character: {
        Cursor in = inside(element, 0);
        const char lead = in.take();
        const int code = lead == '\\' ? escaped_character(in, in.take()) : utf8_code(in, lead);
        if (!in.at_end()) refuse();
        ++k_;
        return one_char(code, ignore_case);
      }
      case ElementKind::comment: {
        // Oniguruma reads a comment character by character, refusing what is not UTF-8; a
        // backslash escapes the next, a ")" too.
        if (!written.starts_with("(?#")) refuse();
        Cursor in = inside(element, 3);
        for (char c = in.take(); c != ')'; c = in.take()) utf8_code(in, c == '\\' ? in.take() : c);
        ++k_;
        return {};
      }
      default:  // a repeat of nothing, white space of extended syntax
        refuse();
    }
  }

  Piece anchor(std::string_view written) {
    switch (written.back()) {
      case '^':
        return assertion(Assertion::line_start);
      case '$':
        return assertion(Assertion::line_end);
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
      default:  // \K, \y, \Y
        refuse();
    }
  }

  // The code of the character whose UTF-8 encoding starts with `lead`, read past.
  static int utf8_code(Cursor& in, char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte < 0x80) return byte;
    const int continuations = byte >= 0xF8 ? -1 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
    if (continuations < 0) in.refuse();
    int code = byte & (0x3F >> continuations);
    for (int i = 0; i < continuations; ++i) {
      const auto next = static_cast<unsigned char>(in.take());
      if ((next & 0xC0) != 0x80) in.refuse();
      code = (code << 6) | (next & 0x3F);
    }
    // Oniguruma reads an overlong encoding of an ASCII character as that character, syntax and all,
    // and refuses a code beyond Unicode's.
    if (code < 0x80 || code > 0x10FFFF) in.refuse();
    return code;
  }

  // The set of one character, by its code; one beyond ASCII is in no ASCII text. Under case
  // folding some fold into ASCII, as the Kelvin sign into "k", which the matcher does not follow.
  static CharSet character(int c, bool ignore_case) {
    CharSet set{};
    if (c >= 0x80) {
      if (ignore_case) throw NotSupported{};
      return set;
    }
    add_char(set, c);
    if (ignore_case && ascii_is_letter(static_cast<char>(c))) add_char(set, c ^ 0x20);
    return set;
  }

  // A capturing group, its body next, by its name if any; numbered with the unnamed ones, as the
  // option to capture those has Oniguruma do.
  Piece capture(bool ignore_case, std::string_view name = {}) {
    const int group = ++groups_;
    if (!name.empty()) {
      if (named_group(name) > 0) refuse();  // a name twice
      names_.push_back({name, group});
    }
    shapes_.emplace_back();
    group_nodes_.emplace_back();
    enclosing_.push_back({group, consumed_});
    Piece body = alternation(ignore_case);
    enclosing_.pop_back();
    expect_close();
    const Piece open = single({.kind = Kind::open, .group = {group}}, 0, 0);
    const Piece close = single({.kind = Kind::close, .group = {group}}, 0, 0);
    group_nodes_[static_cast<std::size_t>(group) - 1] = {open.entry, close.entry};
    shapes_[static_cast<std::size_t>(group)] = {body.least, body.least_without_calls, groups_ + 1};
    Piece piece = then(then(open, body), close);
    hold_groups(piece, {.first_group = group, .end_group = groups_ + 1});
    return piece;
  }

  // A group's name as written, checked.
  std::string_view group_name(std::string_view name) const {
    if (name.empty() || (!ascii_is_letter(name[0]) && name[0] != '_')) refuse();
    for (const char c : name)
      if (!ascii_is_letter(c) && !ascii_is_digit(c) && c != '_') refuse();
    return name;
  }
  int named_group(std::string_view name) const {
    for (const auto& [known, group] : names_)
      if (known == name) return group;
    return 0;
  }

  // "\g<n>", "\k'n'", "\g<name>" and the like: the group's number. A name is read only after
  // its group has opened.
  int group_reference(const PatternElement& element) const {
    const std::string_view name = text(element).substr(3, element.end - element.begin - 4);
    if (name.empty() || !ascii_is_digit(name[0])) {
      const int group = named_group(group_name(name));
      if (group == 0) refuse();
      return group;
    }
    Cursor in = inside(element, 3);
    const int group = group_number(in);
    // Relative numbers and the whole pattern are not read.
    if (in.i != element.end - element.begin - 1 || group == 0) refuse();
    return group;
  }

  // A group's number: the digits at the cursor, read past.
  static int group_number(Cursor& in) {
    int group = 0;
    while (ascii_is_digit(in.peek())) {
      group = group * 10 + (in.take() - '0');
      if (group > kMostRepeatCount) in.refuse();  // more groups than any source has
    }
    return group;
  }

  // A group, its body next.
  Piece group(const PatternElement& element, bool ignore_case) {
    const std::string_view written = text(element);
    const std::size_t nodes_before = nodes_.size();
    bool negative = false;
    bool behind = false;
    bool group_ignores_case = ignore_case;
    switch (element.group) {
      case GroupKind::capture:
        return capture(ignore_case);
      case GroupKind::named:
        return capture(ignore_case, group_name(written.substr(3, written.size() - 4)));
      case GroupKind::negative_look_ahead:
        negative = true;
        break;
      case GroupKind::negative_look_behind:
        negative = true;
        [[fallthrough]];
      case GroupKind::look_behind:
        behind = true;
        break;
      case GroupKind::options:
        group_ignores_case = read_options(written, ignore_case);
        break;
      case GroupKind::plain:
      case GroupKind::look_ahead:
      case GroupKind::atomic:
        break;
      default:  // absent groups, conditions
        refuse();
    }
    Piece body = alternation(group_ignores_case);
    expect_close();
    if (element.group == GroupKind::plain) return body;
    if (element.group == GroupKind::options) {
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
        refuse();
      return look_behind(body, negative);
    }
    close(body, add({.kind = Kind::accept}));
    const bool atomic = element.group == GroupKind::atomic;
    Piece piece = single({.kind = atomic ? Kind::atomic : Kind::look_ahead,
                          .held = {.body = body.entry,
                                   .first_group = body.first_group,
                                   .end_group = body.end_group,
                                   .negative = negative}},
                         atomic ? body.least : 0, atomic ? body.most : 0);
    piece.first_group = body.first_group;
    piece.end_group = body.end_group;
    piece.plain = false;
    piece.bare_anchor = !atomic;
    // A look-ahead matches nothing, but cannot be passed without a call where its body cannot.
    if (atomic || body.least_without_calls >= kUnbounded)
      piece.least_without_calls = body.least_without_calls;
    return piece;
  }

  // A look-behind tries each length its body may match, back from where it stands, however long;
  // it holds no captures, and no look-around, whose own backtracking would matter.
  Piece look_behind(const Piece& body, bool negative) {
    if (body.first_group != body.end_group || !body.plain || body.optional_sequence) refuse();
    close(body, add({.kind = Kind::accept_behind}));
    Piece piece = single(
        {.kind = Kind::look_behind,
         .look_behind = {.body = body.entry, .least = body.least, .most = body.most, .negative = negative}},
        0, 0);
    piece.bare_anchor = true;
    piece.plain = false;  // Oniguruma refuses a look-behind in a look-behind
    return piece;
  }

  // "\g<n>" or "\g'n'": runs group n where it stands; its captures are those of its last run.
  Piece call(int target) {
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
    if (group > groups_) refuse();
    for (const auto& [open, consumed] : enclosing_)
      if (open == group) refuse();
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
      if (call_node.group > groups_) refuse();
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
  static CharSet class_escape(Cursor& in, char c, bool ignore_case) {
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
        return property(in, negated, ignore_case);
    }
  }

  // The code of the character an escape other than a class or an anchor stands for; the letter
  // after the backslash read.
  static int escaped_character(Cursor& in, char c) {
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
        if (in.peek() == '{') return code_point(in, 16, 8);
        // Two digits give a byte, not a character: beyond ASCII, part of one to Oniguruma.
        const int byte = code_point(in, 16, 2);
        if (byte >= 0x80) in.refuse();
        return byte;
      }
      case 'u':
        return code_point(in, 16, 4, 4);
      case '0':
        --in.i;
        return code_point(in, 8, 3);
      default:
        if (ascii_is_letter(c) || ascii_is_digit(c) || static_cast<unsigned char>(c) >= 0x80) in.refuse();
        return c;
    }
  }

  // Digits of a character's code at the cursor, braced or at most `most` of them.
  static int code_point(Cursor& in, int base, int most, int least = 1) {
    const bool braced = in.peek() == '{';
    if (braced) in.take();
    long value = 0;
    int digits = 0;
    while (digits < most && !in.at_end()) {
      const char c = ascii_lower(in.peek());
      const int digit = ascii_is_digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
      if (digit >= base) break;
      value = value * base + digit;
      ++digits;
      in.take();
    }
    if (digits < least || (braced && in.take() != '}') || value > 0x10FFFF) in.refuse();
    return static_cast<int>(value);
  }

  // One member of a class, or the end of a range: a character, escaped or not.
  static int class_character(Cursor& in, char c) {
    if (c != '\\') return utf8_code(in, c);
    const char e = in.take();
    return e == 'b' ? '\b' : escaped_character(in, e);
  }

  // A class, the cursor past its "[", read past its "]".
  static CharSet char_class(Cursor& in, bool ignore_case) {
    CharSet set{};
    const bool negated = in.peek() == '^';
    if (negated) in.take();
    bool first = true;
    for (;;) {
      const char c = in.take();
      if (c == ']' && !first) break;
      first = false;
      // Ignoring case, a class holding the complement of a set may match two ASCII characters at
      // once, through a character beyond ASCII that folds into them (ß into "ss").
      if (ignore_case && ((c == '[' && in.peek() == ':' && in.peek(1) == '^') ||
                          (c == '\\' && (ascii_is_upper(in.peek()) || in.s.substr(in.i, 3) == "p{^"))))
        in.refuse();
      if (c == '[') {
        add_all(set, in.peek() == ':' ? posix_bracket(in, ignore_case) : char_class(in, ignore_case));
        if (in.peek() == '-' && in.peek(1) != ']') in.refuse();
        continue;
      }
      if (c == '&' && in.peek() == '&') in.refuse();
      if (c == '\\' && is_class_letter(in.peek())) {
        add_all(set, class_escape(in, in.take(), ignore_case));
        if (in.peek() == '-' && in.peek(1) != ']') in.refuse();
        continue;
      }
      const int from = class_character(in, c);
      if (in.peek() == '-' && in.i + 1 < in.s.size() && in.peek(1) != ']') {
        in.take();
        const char t = in.take();
        if (t == '[' || (t == '\\' && is_class_letter(in.peek()))) in.refuse();
        const int to = class_character(in, t);
        if (to < from || (ignore_case && to >= 0x80)) in.refuse();
        for (int x = from; x <= std::min(to, 127); ++x) add_all(set, character(x, ignore_case));
        continue;
      }
      add_all(set, character(from, ignore_case));
    }
    if (negated) complement(set);
    return set;
  }

  // "[:alpha:]" and the like inside a class, on ASCII text.
  static CharSet posix_bracket(Cursor& in, bool ignore_case) {
    const std::size_t close = in.s.find(":]", in.i + 1);
    if (close == std::string_view::npos) in.refuse();
    std::string_view name = in.s.substr(in.i + 1, close - in.i - 1);
    in.i = close + 2;
    const bool negated = !name.empty() && name[0] == '^';
    if (negated) name.remove_prefix(1);
    return named_class(name, negated, ignore_case);
  }

  // "\p{Alpha}" and the like, or "\P{...}", on ASCII text.
  static CharSet property(Cursor& in, bool negated, bool ignore_case) {
    if (in.take() != '{') in.refuse();
    if (in.peek() == '^') {
      negated = !negated;
      in.take();
    }
    const std::size_t close = in.s.find('}', in.i);
    if (close == std::string_view::npos) in.refuse();
    const std::string name = ascii_lowercase(in.s.substr(in.i, close - in.i));
    in.i = close + 1;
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
      throw NotSupported{};
    CharSet set = entry->members;
    if (negated) complement(set);
    return set;
  }

  std::string_view s_;
  const PatternElements& elements_;
  std::size_t k_ = 0;  // the next element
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
  const auto elements = read_pattern(source);
  if (!elements) return std::nullopt;
  SetTable sets(regex.sets_);
  try {
    Compiler compiler(source, *elements, regex.nodes_, sets, regex.literals_, regex.branches_);
    regex.start_ = compiler.compile();
    regex.groups_ = compiler.groups();
    regex.repeats_ = compiler.repeats();
    regex.calls_ = compiler.calls();
    regex.memoizable_ = !regex.calls_ && !compiler.back_references();
  } catch (const NotSupported&) {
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
