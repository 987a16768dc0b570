#include "highlight/literal_prefilter.hpp"

#include "highlight/packed_numbers.hpp"
#include "highlight/pattern_syntax.hpp"
#include "util/ascii.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace sorvel::highlight {
namespace {

using Literal = LiteralPrefilter::Literal;

// Unions of alternatives grow no larger than this; beyond it the test costs more than it saves.
constexpr std::size_t kMostLiterals = 256;
constexpr std::size_t kMinimizedLiterals = 16;
constexpr std::size_t kMostClassMembers = 8;
// Clauses a sequence keeps, the most telling ones: each more costs a scan of lines that pass.
constexpr std::size_t kMostClauses = 3;
// Copies of a repeated character a literal spells out, at most.
constexpr std::size_t kMostRepeatsSpelled = 4;

bool is_alnum(char c) {
  return ascii_is_letter(c) || ascii_is_digit(c);
}

// What a piece of a pattern proves about any text it matches: that one of a clause's literals
// occurs in it, for each of its clauses. No clause: nothing is known.
using Clause = std::vector<Literal>;
using Clauses = std::vector<Clause>;

std::size_t shortest(const Clause& clause) {
  std::size_t shortest = SIZE_MAX;
  for (const Literal& literal : clause) shortest = std::min(shortest, literal.text.size());
  return shortest;
}

// The clauses that rule out the most lines, judged cheaply, best first: longer literals first, then
// fewer of them, then the earlier.
void keep_best(Clauses& clauses, std::size_t count) {
  if (clauses.size() < 2) return;
  struct Rank {
    std::size_t length;  // of the shortest literal, up to 4
    std::size_t size;
    std::size_t index;
    bool operator<(const Rank& other) const {
      if (length != other.length) return length > other.length;
      return size != other.size ? size < other.size : index < other.index;
    }
  };
  std::vector<Rank> ranks;
  ranks.reserve(clauses.size());
  for (std::size_t i = 0; i < clauses.size(); ++i)
    ranks.push_back({std::min<std::size_t>(shortest(clauses[i]), 4), clauses[i].size(), i});
  count = std::min(count, ranks.size());
  std::partial_sort(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(count), ranks.end());
  Clauses best;
  best.reserve(count);
  for (std::size_t i = 0; i < count; ++i) best.push_back(std::move(clauses[ranks[i].index]));
  clauses = std::move(best);
}

// Whether every occurrence of `outer` contains an occurrence of `inner`, so that `outer` adds
// nothing to a set holding `inner`.
bool implies(const Literal& outer, const Literal& inner) {
  if (inner.folded != outer.folded && !inner.folded) return false;
  if (!inner.folded) return outer.text.find(inner.text) != std::string::npos;
  return ascii_lowercase(outer.text).find(inner.text) != std::string::npos;
}

// Drops the literals that contain another. Only small sets are worth the quadratic test: long
// keyword lists rarely hold one word inside another.
void minimize(std::vector<Literal>& literals) {
  if (literals.size() > kMinimizedLiterals) return;
  std::vector<bool> redundant(literals.size());
  for (std::size_t i = 0; i < literals.size(); ++i) {
    for (std::size_t j = 0; j < literals.size() && !redundant[i]; ++j) {
      if (i == j || redundant[j] || !implies(literals[i], literals[j])) continue;
      // Of two that imply each other, the first stays.
      redundant[i] = !implies(literals[j], literals[i]) || j < i;
    }
  }
  std::vector<Literal> kept;
  for (std::size_t i = 0; i < literals.size(); ++i)
    if (!redundant[i]) kept.push_back(std::move(literals[i]));
  literals = std::move(kept);
}

// Reads an Oniguruma (Ruby syntax) source, element by element, into the requirement of the whole
// pattern. Everything it does not understand either proves nothing or gives up on the pattern,
// never guesses.
class Reader {
 public:
  Reader(std::string_view source, const PatternElements& elements) : s_(source), elements_(elements) {}

  Clauses pattern() {
    Clauses clauses = alternation(false);
    if (k_ != elements_.size()) refuse();
    return clauses;
  }

 private:
  enum class Kind {
    character,  // one character, `text`
    assertion,  // matches no text
    unknown,    // matches text the proof does not know
    group,      // a group, with what it proves
  };
  struct Atom {
    Kind kind = Kind::unknown;
    std::string text;
    bool folded = false;
    Clauses clauses;
  };

  [[noreturn]] void refuse() const {
    throw NotSupported{k_ < elements_.size() ? elements_[k_].begin : s_.size()};
  }
  bool at(ElementKind kind) const { return k_ < elements_.size() && elements_[k_].kind == kind; }
  // Comments go as if they were not there: a quantifier after one applies to the atom before it.
  void skip_comments() {
    while (at(ElementKind::comment)) ++k_;
  }

  // Alternatives up to the closing parenthesis or the end: one clause, the union of each
  // alternative's best. An option switched on inside reaches to the end of the enclosing group,
  // through later alternatives too.
  Clauses alternation(bool fold) {
    Clauses first = sequence(fold);
    if (!at(ElementKind::bar)) return first;
    bool proved = !first.empty();
    Clause all = proved ? std::move(first.front()) : Clause{};
    while (at(ElementKind::bar)) {
      ++k_;
      Clauses next = sequence(fold);
      if (!proved || next.empty()) {
        proved = false;
        continue;
      }
      all.insert(all.end(), std::make_move_iterator(next.front().begin()),
                 std::make_move_iterator(next.front().end()));
      proved = all.size() <= kMostLiterals;
    }
    if (!proved) return {};
    minimize(all);
    return {std::move(all)};
  }

  // Consecutive required characters make one literal, assertions between them or not. Each such
  // literal and each required group is a clause of the sequence; the most telling few stand for it,
  // best first.
  Clauses sequence(bool& fold) {
    Clauses clauses;
    Literal run;
    auto end_run = [&] {
      // A run that folds anywhere is matched ignoring case throughout: in lower case, then.
      if (run.folded) run.text = ascii_lowercase(run.text);
      if (!run.text.empty()) clauses.push_back({std::move(run)});
      run = {};
    };
    while (skip_comments(), k_ < elements_.size() && !at(ElementKind::bar) && !at(ElementKind::close)) {
      Atom atom = this->atom(fold);
      bool optional = false;
      std::size_t least = 1;
      const bool repeated = quantifiers(optional, least);
      if (atom.kind == Kind::assertion) continue;  // takes no text: the characters around it adjoin
      if (atom.kind == Kind::character && !optional) {
        // A fence such as "`{3,}" holds "```", which rules out far more lines than "`".
        for (std::size_t copy = 0; copy < std::min(least, kMostRepeatsSpelled); ++copy) run.text += atom.text;
        run.folded = run.folded || atom.folded;
        if (repeated) end_run();
        continue;
      }
      end_run();
      if (atom.kind == Kind::group && !optional)
        clauses.insert(clauses.end(), std::make_move_iterator(atom.clauses.begin()),
                       std::make_move_iterator(atom.clauses.end()));
    }
    end_run();
    keep_best(clauses, kMostClauses);
    return clauses;
  }

  // Quantifiers after an atom; `optional` when any of them allows zero repeats, `least` the fewest
  // repeats they allow. True when any. A lazy or possessive one needs as many repeats.
  bool quantifiers(bool& optional, std::size_t& least) {
    bool any = false;
    for (; skip_comments(), at(ElementKind::repeat); ++k_) {
      const std::string_view text = elements_[k_].text(s_);
      const std::size_t minimum = text[0] == '+' ? 1 : text[0] == '{' ? interval_least(text) : 0;
      any = true;
      optional = optional || minimum == 0;
      least = minimum >= kMostRepeatsSpelled ? kMostRepeatsSpelled
                                             : std::min(least * minimum, kMostRepeatsSpelled);
    }
    return any;
  }

  // The least count of an interval such as "{2}", "{1,}", "{,3}".
  static std::size_t interval_least(std::string_view text) {
    std::size_t k = 1;
    auto number = [&] {
      std::size_t value = 0;
      for (; ascii_is_digit(text[k]); ++k)
        value = std::min<std::size_t>(value * 10 + (text[k] - '0'), 1 << 20);
      return value;
    };
    const std::size_t low = number();
    if (text[k] != ',') return low;
    ++k;
    const std::size_t digits_at = k;
    const std::size_t high = number();
    return k > digits_at ? std::min(low, high) : low;
  }

  Atom atom(bool& fold) {
    const PatternElement& element = elements_[k_++];
    const std::string_view text = element.text(s_);
    switch (element.kind) {
      case ElementKind::open:
        return group(element, fold);
      case ElementKind::char_class:
        return character_class(text, fold);
      case ElementKind::anchor:
        return {Kind::assertion};
      case ElementKind::options:
        fold = options(text, fold);  // for the rest of the enclosing group
        return {Kind::assertion};
      case ElementKind::character:
        return text[0] == '\\' ? escaped_character(text) : character(text, fold);
      case ElementKind::any:
      case ElementKind::escape:  // a class such as \w, or \R
      case ElementKind::back_reference:
      case ElementKind::call:
        return {};
      default:  // a quantifier of nothing; white space of extended syntax
        --k_;
        refuse();
    }
  }

  // One UTF-8 character; anything else is left to Oniguruma.
  Atom character(std::string_view text, bool fold) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead > 0xF4  ? 0
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC2 ? 2
                                              : 0;
    if (length == 0 || length != text.size()) refuse();
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) refuse();
    Atom atom{Kind::character, std::string(text)};
    if (fold && length > 1) return {};  // folding beyond ASCII is left to Oniguruma
    if (fold && ascii_is_letter(atom.text[0])) {
      atom.text[0] = ascii_lower(atom.text[0]);
      atom.folded = true;
    }
    return atom;
  }

  // An escape naming one character: a control character, a code, or a sign as itself.
  Atom escaped_character(std::string_view text) {
    const char e = text[1];
    auto plain = [](char value) { return Atom{Kind::character, std::string(1, value)}; };
    switch (e) {
      case 't': return plain('\t');
      case 'n': return plain('\n');
      case 'r': return plain('\r');
      case 'f': return plain('\f');
      case 'v': return plain('\v');
      case 'a': return plain('\a');
      case 'e': return plain('\x1b');
      case 'x':
      case 'o':
        if (text.size() > 2 && text[2] == '{') {
          // A code in braces; "\x{" followed by anything else reads otherwise ("\x{}" is "x{}").
          const std::string_view digits = text.substr(3, text.size() - 4);
          const auto is_digit = [e](char c) {
            return e == 'x' ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '7';
          };
          if (digits.empty() || !std::ranges::all_of(digits, is_digit)) refuse();
        } else if (e == 'o') {
          refuse();
        }
        return {};
      case 'u':
        if (text.size() != 6) refuse();
        return {};
      default:
        break;
    }
    if (ascii_is_digit(e)) return {};  // an octal code
    if (is_alnum(e) || static_cast<unsigned char>(e) >= 0x80) refuse();
    return plain(e);
  }

  // A class listing a few plain characters, such as "[({]", proves one of them; any other class,
  // negated, with ranges, nested or with escapes that name sets, proves nothing.
  static Atom character_class(std::string_view text, bool fold) {
    const std::string_view body = text.substr(1, text.size() - 2);
    if (body.empty() || body[0] == '^') return {};
    Clause choice;
    for (std::size_t k = 0; k < body.size(); ++k) {
      char c = body[k];
      if (c == '\\' && k + 1 < body.size()) {
        c = body[++k];
        if (is_alnum(c)) return {};
      } else if (c == '[' || c == '\\' || (c == '-' && k != 0 && k + 1 != body.size()) ||
                 (c == '&' && k + 1 < body.size() && body[k + 1] == '&')) {
        return {};
      }
      if (static_cast<unsigned char>(c) >= 0x80 || choice.size() == kMostClassMembers) return {};
      const bool folded = fold && ascii_is_letter(c);
      choice.push_back({std::string(1, folded ? ascii_lower(c) : c), folded});
    }
    minimize(choice);
    return {Kind::group, {}, false, {std::move(choice)}};
  }

  Atom group(const PatternElement& element, bool fold) {
    switch (element.group) {
      case GroupKind::capture:
      case GroupKind::named:
      case GroupKind::plain:
      case GroupKind::atomic:
      case GroupKind::look_ahead:  // a lookahead's text lies after the match's start too
        return enclosed(fold, Kind::group);
      case GroupKind::negative_look_ahead:
      case GroupKind::look_behind:  // a lookbehind's text may lie before the search's start
      case GroupKind::negative_look_behind:
        return enclosed(fold, Kind::assertion);
      case GroupKind::absent:
        return enclosed(fold, Kind::unknown);
      case GroupKind::options:
        return enclosed(options(element.text(s_), fold), Kind::group);
      default:  // a condition
        --k_;
        refuse();
    }
  }

  // "(?i)" switches options for the rest of the enclosing group; "(?i:...)" for its own content:
  // whether they then fold case.
  bool options(std::string_view text, bool fold) {
    bool on = true;
    for (const char c : text.substr(2, text.size() - 3)) {
      if (c == '-') {
        on = false;
      } else if (c == 'i') {
        fold = on;
      } else if ((c == 'x' && on) || c == 'L') {
        refuse();  // extended syntax reads spaces and "#" differently
      }
    }
    return fold;
  }

  // The alternatives up to the ')' closing a group, and what the group is taken for.
  Atom enclosed(bool fold, Kind kind) {
    Clauses clauses = alternation(fold);
    if (!at(ElementKind::close)) refuse();
    ++k_;
    Atom atom{kind};
    if (kind == Kind::group) atom.clauses = std::move(clauses);
    return atom;
  }

  std::string_view s_;
  const PatternElements& elements_;
  std::size_t k_ = 0;  // the next element
};

}  // namespace

namespace {

// What a source proves, each clause's literals in the order the source names them; no clauses
// when it proves nothing.
Clauses proved_clauses(std::string_view source) {
  const auto elements = read_pattern(source);
  if (!elements) return {};
  try {
    return Reader(source, *elements).pattern();
  } catch (const NotSupported&) {
    return {};
  }
}

// How the literals of a packed set fold.
enum Folding : std::uint32_t { kNoneFolded, kAllFolded, kSomeFolded };
constexpr std::uint32_t kJoined = 4;  // the literals as one text, separated by "|"

}  // namespace

std::optional<LiteralPrefilter> LiteralPrefilter::of(std::string_view source) {
  Clauses clauses = proved_clauses(source);
  if (clauses.empty()) return std::nullopt;
  std::vector<std::shared_ptr<const LiteralSet>> sets;
  for (Clause& clause : clauses) sets.push_back(std::make_shared<const LiteralSet>(std::move(clause)));
  return LiteralPrefilter(std::move(sets));
}

// Packed: the number of sets, then each set as a header, its number of literals * 8 + joined +
// folding, and its literals. Joined, they are one text separated by "|", which reads as the
// alternation they came from and compresses against it; otherwise each is its length and bytes.
// Where only some fold, a flag per literal comes first. No sets: no prefilter.
std::string LiteralPrefilter::packed_of(std::string_view source) {
  const Clauses clauses = proved_clauses(source);
  std::string out;
  append_packed_number(out, clauses.size());
  for (const Clause& clause : clauses) {
    const auto folded = std::ranges::count_if(clause, &Literal::folded);
    const Folding folding = folded == 0                                          ? kNoneFolded
                            : folded == static_cast<std::ptrdiff_t>(clause.size()) ? kAllFolded
                                                                                   : kSomeFolded;
    const bool joined = std::ranges::none_of(clause, [](const Literal& l) { return l.text.contains('|'); });
    append_packed_number(out, clause.size() * 8 + (joined ? kJoined : 0) + folding);
    if (folding == kSomeFolded)
      for (const Literal& literal : clause) append_packed_number(out, literal.folded);
    if (joined) {
      std::string text;
      for (const Literal& literal : clause) text += (text.empty() ? "" : "|") + literal.text;
      append_packed_number(out, text.size());
      out += text;
    } else {
      for (const Literal& literal : clause) {
        append_packed_number(out, literal.text.size());
        out += literal.text;
      }
    }
  }
  return out;
}

std::optional<LiteralPrefilter> LiteralPrefilter::of(std::string_view source, std::string_view packed,
                                                     SetPool* pool) {
  PackedReader in(packed);
  std::vector<std::shared_ptr<const LiteralSet>> sets;
  std::size_t shared = 0;
  // Every set and every literal takes a byte at least: a larger count is broken, not large.
  const std::uint32_t set_count = in.number();
  if (set_count > in.remaining()) in.fail();
  for (std::uint32_t i = 0; i < set_count && in.ok(); ++i) {
    const std::uint32_t header = in.number();
    const std::uint32_t count = header / 8, folding = header % 4;
    if (count == 0 || count > in.remaining() || folding > kSomeFolded) in.fail();
    std::vector<Literal> literals(in.ok() ? count : 0);
    for (Literal& literal : literals)
      literal.folded = folding == kSomeFolded ? in.number() != 0 : folding == kAllFolded;
    if (header & kJoined) {
      std::string_view text = in.bytes(in.number());
      for (Literal& literal : literals) {
        const std::size_t bar = std::min(text.find('|'), text.size());
        literal.text = text.substr(0, bar);
        text.remove_prefix(std::min(bar + 1, text.size()));
      }
      if (!text.empty()) in.fail();
    } else {
      for (Literal& literal : literals) literal.text = in.bytes(in.number());
    }
    if (std::ranges::any_of(literals, [](const Literal& l) { return l.text.empty(); })) in.fail();
    if (!in.ok()) break;
    if (!pool) {
      sets.push_back(std::make_shared<const LiteralSet>(std::move(literals)));
      continue;
    }
    auto [set, known] = pool->intern(LiteralSet(std::move(literals)));
    // Sets other patterns hold come first: their answer for a line is likely found already.
    sets.insert(sets.begin() + static_cast<std::ptrdiff_t>(known ? shared++ : sets.size()), std::move(set));
  }
  if (!in.ok() || in.remaining() != 0) return of(source);
  if (sets.empty()) return std::nullopt;
  return LiteralPrefilter(std::move(sets));
}

bool LiteralPrefilter::may_match(std::string_view text, bool ascii, std::size_t from,
                                 std::uint64_t text_id) const {
  return std::ranges::all_of(sets_, [&](const auto& set) { return set->occurs(text, ascii, from, text_id); });
}

std::pair<std::shared_ptr<const LiteralPrefilter::LiteralSet>, bool> LiteralPrefilter::SetPool::intern(
    LiteralSet set) {
  std::string key;
  for (const Literal& literal : set.literals()) {
    key += literal.folded ? 'f' : 'c';
    key += literal.text;
    key += '\0';
  }
  auto [it, inserted] = sets_.try_emplace(std::move(key));
  if (inserted) it->second = std::make_shared<const LiteralSet>(std::move(set));
  return {it->second, !inserted};
}

std::vector<std::string> LiteralPrefilter::describe() const {
  std::vector<std::string> out;
  for (const auto& set : sets_) out.push_back(set->describe());
  return out;
}

LiteralPrefilter::LiteralSet::LiteralSet(std::vector<Literal> literals) : literals_(std::move(literals)) {
  std::ranges::stable_sort(literals_, {},
                           [](const Literal& literal) { return ascii_lower(literal.text[0]); });
  shortest_ = SIZE_MAX;
  for (const Literal& literal : literals_) {
    shortest_ = std::min(shortest_, literal.text.size());
    folded_ = folded_ || literal.folded;
    auto mark = [&](char c) {
      const auto byte = static_cast<unsigned char>(c);
      first_bytes_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
    };
    mark(literal.text[0]);
    if (literal.folded && ascii_is_letter(literal.text[0]))
      mark(static_cast<char>(literal.text[0] - 'a' + 'A'));
  }
}

bool LiteralPrefilter::LiteralSet::literal_at(const Literal& literal, std::string_view text,
                                              std::size_t at) const {
  if (text.size() - at < literal.text.size()) return false;
  if (!literal.folded) return std::memcmp(text.data() + at, literal.text.data(), literal.text.size()) == 0;
  for (std::size_t k = 0; k < literal.text.size(); ++k)
    if (ascii_lower(text[at + k]) != literal.text[k]) return false;
  return true;
}

bool LiteralPrefilter::LiteralSet::occurs(std::string_view text, bool ascii, std::size_t from,
                                          std::uint64_t text_id) const {
  if (folded_ && !ascii) return true;
  // The last answer for the same text holds while no literal it found lies before `from`.
  if (text_id == 0 || text_id != text_id_ || from < searched_from_ ||
      (found_at_ != std::string_view::npos && found_at_ < from)) {
    text_id_ = text_id;
    searched_from_ = from;
    found_at_ = first_at(text, from);
  }
  return found_at_ != std::string_view::npos;
}

std::size_t LiteralPrefilter::LiteralSet::first_at(std::string_view text, std::size_t from) const {
  if (from > text.size() || text.size() - from < shortest_) return std::string_view::npos;
  if (literals_.size() == 1 && !folded_) return text.find(literals_[0].text, from);
  const std::size_t last = text.size() - shortest_;
  for (std::size_t i = from; i <= last; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!(first_bytes_[byte >> 6] >> (byte & 63) & 1)) continue;
    const char key = ascii_lower(text[i]);
    auto begin =
        std::ranges::lower_bound(literals_, key, {}, [](const Literal& l) { return ascii_lower(l.text[0]); });
    for (auto it = begin; it != literals_.end() && ascii_lower(it->text[0]) == key; ++it)
      if (literal_at(*it, text, i)) return i;
  }
  return std::string_view::npos;
}

std::string LiteralPrefilter::LiteralSet::describe() const {
  std::string out;
  for (const Literal& literal : literals_) {
    if (!out.empty()) out += '|';
    out += (literal.folded ? "(?i)" : "") + literal.text;
  }
  return out;
}

}  // namespace sorvel::highlight
