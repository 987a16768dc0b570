/*
 * Turns a parsed grammar into one string of bytes and back. Packer numbers the rules, repositories
 * and texts, works out the compile forms of each pattern text, and joins the magic, the text
 * table, the worked-out table and the body. The text table goes out early but is complete only
 * once the other two have been gathered. Unpacker reads the same fields in one pass and rebuilds
 * the rules with pointers between them. The bytes carry no field names or offsets, so a change of
 * order on one side must be made on the other too.
 */
#include "highlight/packed_grammar.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "highlight/literal_prefilter.hpp"
#include "highlight/packed_numbers.hpp"
#include "highlight/pattern_form_sources.hpp"
#include "highlight/regex_source.hpp"
#include "highlight/unused_captures.hpp"

namespace sorvel::highlight {
namespace {

// Layout, every number packed (packed_numbers.hpp): the magic; the texts (length, bytes), those of
// patterns first; for each pattern text, what was worked out of it (the text of its packed literal
// prefilter, flags, the source to compile if not the text as written, the texts of those of its
// forms it has, that for ASCII text unless it is the source itself); the counts of rules,
// repositories, capture lists, captures and entries of pattern lists; each rule and each
// repository; the grammar's own members. Rules, repositories and texts are referred to by index.
constexpr std::string_view kMagic{"\0sorvel-grammar-7\n", 18};

// What a pattern text's flags say.
constexpr std::uint32_t kAsciiFolding = 1;
// The seven flags add up to 127, so any set of them packs into one byte.
constexpr std::uint32_t kHasLowered = 2;
constexpr std::uint32_t kHasGuard = 4;
constexpr std::uint32_t kGuardAsciiFolding = 8;
// Compared with the text as packed, not with a rewritten source: if the ASCII form equals a
// rewritten source, the flag stays clear and that index is written twice.
constexpr std::uint32_t kAsciiTextIsSource = 16;
constexpr std::uint32_t kRewritten = 32;
constexpr std::uint32_t kBackReferences = 64;

// The texts alone could not carry these: an empty text reads the same whether its flag is set or
// not.
constexpr std::uint32_t kHasMatch = 1;
constexpr std::uint32_t kHasBegin = 2;
constexpr std::uint32_t kHasEnd = 4;
constexpr std::uint32_t kHasWhile = 8;
constexpr std::uint32_t kHasInclude = 16;
constexpr std::uint32_t kApplyEndPatternLast = 32;
constexpr std::uint32_t kHasPatterns = 64;

// Good for one call of pack(), since body_ only grows. The grammar must outlive it: the rules and
// many of the texts are held as pointers and views into it.
class Packer {
 public:
  explicit Packer(const RawGrammar& grammar) : g_(grammar) {
    // Rules that only name scopes, mostly those of captures, are written once per pair of names:
    // such a rule resolves nothing, so which of its copies is used makes no difference. So are
    // rules that only include another, as long as the grammar has no nested repositories: an
    // include then means the same wherever it is written.
    const bool one_repository = g_.repository_storage.size() <= 1;
    // Maps a leaf's three texts to the index of the first rule that had them. If that is 5, a
    // later leaf with the same texts is entered in rule_index_ as 5 too and left out of rules_.
    std::map<std::tuple<std::string_view, std::string_view, std::string_view>, std::size_t> leaves;
    for (const RawRule& rule : g_.rule_storage.all()) {
      if (is_leaf(rule) && (rule.include().empty() || one_repository)) {
        auto [it, inserted] =
            leaves.try_emplace({rule.name(), rule.content_name(), rule.include()}, rules_.size());
        rule_index_.emplace(&rule, it->second);
        if (!inserted) continue;
      } else {
        rule_index_.emplace(&rule, rules_.size());
      }
      rules_.push_back(&rule);
    }
    // Numbered in storage order, the order pack() writes them in, because the reader knows a
    // repository only by its position.
    for (const RawRepository& repository : g_.repository_storage.all())
      repository_index_.emplace(&repository, repository_index_.size());
  }

  std::string pack() {
    // Pattern texts take the first indices, so that the table of what was worked out of them is
    // short.
    for (const RawRule* rule : rules_) note_groups_read(*rule);
    // The groups read must be noted for all rules by now: rules that share a pattern may read
    // different groups of it, and pattern_text trims it once and keeps that answer.
    for (const RawRule* rule : rules_)
      for (std::string_view t : {rule->match(), rule->begin(), rule->end(), rule->while_()})
        if (!t.empty()) intern(pattern_text(t));
    std::string worked_out;
    // Taken before work_out adds derived texts behind the pattern texts, as those get no entry of
    // their own: with 10 pattern texts, 0 to 9 are worked out and the first new derived text
    // becomes 10.
    const std::size_t pattern_texts = texts_.size();
    for (std::size_t i = 0; i < pattern_texts; ++i) work_out(i, worked_out);

    number(rules_.size());
    number(g_.repository_storage.size());
    // Totals from which the reader sizes its tables. A rule with captures counts once in
    // capture_lists, for its four lists together.
    std::size_t capture_lists = 0, captures = 0, patterns = 0;
    for (const RawRule* rule : rules_) {
      patterns += rule->patterns().size();
      if (!rule->capture_lists) continue;
      ++capture_lists;
      for (const RawRule::Captures* c : lists_of(*rule->capture_lists)) captures += c->count;
    }
    number(capture_lists);
    number(captures);
    number(patterns);
    for (const RawRule* rule : rules_) write_rule(*rule);
    for (const RawRepository& repository : g_.repository_storage.all()) {
      number(repository.size());
      for (const auto& [name, rule] : repository) {
        text(name);
        number(rule_index_.at(rule));
      }
    }
    text(g_.scope_name);
    text(g_.injection_selector);
    number(rule_index_.at(g_.self));
    optional_repository(g_.repository);
    number(g_.injections.size());
    for (const auto& [selector, rule] : g_.injections) {
      text(selector);
      number(rule_index_.at(rule));
    }

    // Only here is the text table complete, since writing the rules and members above interns
    // names and selectors as it goes.
    std::string out(kMagic);
    append_packed_number(out, texts_.size());
    for (std::string_view t : texts_) {
      append_packed_number(out, t.size());
      out += t;
    }
    append_packed_number(out, pattern_texts);
    return out + worked_out + body_;
  }

 private:
  // A rule with no patterns of its own: it names scopes, includes another, or both.
  static bool is_leaf(const RawRule& r) {
    // A rule whose include flag is set on an empty include is no leaf: the key made of texts would
    // merge it with a rule that has no include.
    return r.match().empty() && r.begin().empty() && r.end().empty() && r.while_().empty() && !r.has_match &&
           !r.has_begin && !r.has_end && !r.has_while && r.has_include == !r.include().empty() &&
           !r.apply_end_pattern_last && !r.has_patterns && r.patterns().empty() && !r.capture_lists &&
           !r.repository;
  }
  // Appends to `out` what pattern text `index` is packed with.
  void work_out(std::size_t index, std::string& out) {
    std::optional<std::string> rewritten = rewritten_regex_source(texts_[index]);
    // A rewrite that gives the same text back is interned to the same index, and so counts as no
    // rewrite below.
    const std::size_t source_index = rewritten ? intern(owned(std::move(*rewritten))) : index;
    const std::string source(texts_[source_index]);
    append_packed_number(out, intern(owned(LiteralPrefilter::packed_of(source))));
    FormSource ascii_text = ascii_text_source(source);
    const std::size_t ascii_index = intern(owned(std::move(ascii_text.text)));
    const std::optional<std::string> lowered = lowered_source(source);
    // Nothing below 512 bytes, or when the guard exceeds 60 per cent of the source: for 1000
    // bytes, a guard of 600 passes and one of 601 does not.
    const std::optional<FormSource> guard = guard_source(source);
    std::uint32_t flags = 0;
    if (source_index != index) flags |= kRewritten;
    if (has_back_references(source)) flags |= kBackReferences;
    if (ascii_index == index) flags |= kAsciiTextIsSource;
    if (ascii_text.ascii_folding) flags |= kAsciiFolding;
    if (lowered) flags |= kHasLowered;
    if (guard) flags |= kHasGuard;
    if (guard && guard->ascii_folding) flags |= kGuardAsciiFolding;
    append_packed_number(out, flags);
    if (source_index != index) append_packed_number(out, source_index);
    if (ascii_index != index) append_packed_number(out, ascii_index);
    if (lowered) append_packed_number(out, intern(owned(*lowered)));
    if (guard) append_packed_number(out, intern(owned(guard->text)));
  }
  // A pattern as packed: its groups that no rule reads do not capture (unused_captures.hpp).
  std::string_view pattern_text(std::string_view written) {
    // The entry starts as the written text and is replaced only if trimming gives another.
    // write_rule asks for the same pattern again and must get the same text, whose index has the
    // worked-out forms.
    auto [it, inserted] = pattern_texts_.try_emplace(written, written);
    if (inserted)
      if (auto trimmed = without_captures_above(written, highest_read_.at(written)))
        it->second = owned(*trimmed);
    return it->second;
  }

  // The highest group of each pattern that a rule reads: by its captures, by the scopes it names,
  // or from an end or while pattern by back-reference into its begin match.
  void note_groups_read(const RawRule& r) {
    const int in_names = std::max(highest_scope_capture(r.name()), highest_scope_capture(r.content_name()));
    // An absent list falls back to the rule's plain captures; one that is present but empty does
    // not. A capture of group 2 whose name refers to group 3 gives at least 3.
    auto read_by = [&](const RawRule::Captures& own) {
      const RawRule::Captures& list = own.present ? own : r.captures();
      int highest = in_names;
      for (const auto& [number, capture] : r.items(list))
        highest = std::max({highest, number, highest_scope_capture(capture->name()),
                            highest_scope_capture(capture->content_name())});
      return highest;
    };
    auto note = [&](std::string_view text, int highest) {
      if (text.empty()) return;
      // A new entry starts at 0, no group read. If one rule reads a shared pattern up to group 1
      // and another up to 3, 3 is kept. Being a single number, it cannot tell an unread group
      // below it.
      int& noted = highest_read_[text];
      noted = std::max(noted, highest);
    };
    note(r.match(), read_by(r.captures()));
    note(r.begin(), std::max({read_by(r.begin_captures()), highest_back_reference(r.end()),
                              highest_back_reference(r.while_())}));
    note(r.end(), read_by(r.end_captures()));
    note(r.while_(), read_by(r.while_captures()));
  }
  // A deque does not move its elements when it grows at the end, so the view stays valid. A vector
  // would move short strings, whose bytes may lie inside the string object, and leave views
  // dangling.
  std::string_view owned(std::string text) { return worked_out_storage_.emplace_back(std::move(text)); }

  void number(std::size_t value) { append_packed_number(body_, value); }
  // Keeps the view, not a copy: the value must live as long as the Packer, in the grammar or,
  // through owned(), in worked_out_storage_.
  std::size_t intern(std::string_view value) {
    auto [it, inserted] = text_index_.try_emplace(value, texts_.size());
    if (inserted) texts_.push_back(value);
    return it->second;
  }
  void text(std::string_view value) { number(intern(value)); }
  // Shifted by one to leave 0 for none: repository 0 is written as 1.
  void optional_repository(const RawRepository* repository) {
    number(repository ? repository_index_.at(repository) + 1 : 0);
  }

  void write_rule(const RawRule& r) {
    text(r.name());
    text(r.content_name());
    // Empty texts bypass pattern_text, whose lookup in highest_read_ would throw: note_groups_read
    // records no empty pattern.
    for (std::string_view t : {r.match(), r.begin(), r.end(), r.while_()})
      text(t.empty() ? t : pattern_text(t));
    text(r.include());
    number((r.has_match ? kHasMatch : 0) | (r.has_begin ? kHasBegin : 0) | (r.has_end ? kHasEnd : 0) |
           (r.has_while ? kHasWhile : 0) | (r.has_include ? kHasInclude : 0) |
           (r.apply_end_pattern_last ? kApplyEndPatternLast : 0) | (r.has_patterns ? kHasPatterns : 0));
    number(r.capture_lists != nullptr);
    if (r.capture_lists) write_captures(r);
    number(r.patterns().size());
    for (const RawRule* p : r.patterns()) number(rule_index_.at(p));
    optional_repository(r.repository);
  }

  // This order is part of the format: read_captures goes through the four lists in the same one.
  static std::array<const RawRule::Captures*, 4> lists_of(const RawRule::CaptureLists& lists) {
    return {&lists.captures, &lists.begin_captures, &lists.end_captures, &lists.while_captures};
  }

  void write_captures(const RawRule& r) {
    for (const RawRule::Captures* c : lists_of(*r.capture_lists)) {
      number(c->present);
      number(c->count);
      for (const auto& [capture, rule] : r.items(*c)) {
        // Narrowed to 32 bits first: a negative number widened straight to size_t would take more
        // bits than PackedReader accepts.
        number(static_cast<std::uint32_t>(capture));
        number(rule_index_.at(rule));
      }
    }
  }

  const RawGrammar& g_;
  std::vector<const RawRule*> rules_;  // those written, in order
  std::unordered_map<const RawRule*, std::size_t> rule_index_;
  std::unordered_map<const RawRepository*, std::size_t> repository_index_;
  std::unordered_map<std::string_view, std::size_t> text_index_;
  std::vector<std::string_view> texts_;
  std::deque<std::string> worked_out_storage_;
  std::unordered_map<std::string_view, int> highest_read_;                // by pattern as written
  std::unordered_map<std::string_view, std::string_view> pattern_texts_;  // as packed, by as written
  std::string body_;
};

// A failure sticks in the reader, so single fields are read unchecked and ok() is tested at a few
// points and at the end. Null rules left by a failed read do not reach the caller, as the grammar
// is dropped.
class Unpacker {
 public:
  // substr throws on data shorter than the magic, so the caller checks for the magic first.
  explicit Unpacker(std::string_view data) : in_(data.substr(kMagic.size())) {}

  std::expected<std::unique_ptr<RawGrammar>, std::string> unpack() {
    // On the heap from the start, because each rule stores the address of g.tables, which must not
    // move afterwards.
    auto grammar = std::make_unique<RawGrammar>();
    RawGrammar& g = *grammar;
    // The packed texts follow the grammar's empty text 0.
    std::vector<std::string_view>& texts = g.tables.texts;
    const std::uint32_t text_count = number();
    // Each text takes at least the byte of its length, so a larger count is refused before it
    // sizes a reservation.
    if (text_count > in_.remaining()) return broken("texts");
    texts.reserve(text_count + 1);
    for (std::uint32_t i = 0; i < text_count && in_.ok(); ++i) texts.push_back(in_.bytes(number()));
    const std::uint32_t pattern_text_count = number();
    if (!in_.ok() || pattern_text_count > text_count) return broken("pattern texts");
    // Indexed like the text table, with slot 0 for the empty text: the pattern packed as 0 is text
    // 1 and has slot 1.
    g.tables.packed_patterns.resize(pattern_text_count + 1);
    for (std::uint32_t i = 1; i <= pattern_text_count && in_.ok(); ++i) {
      RawGrammarTables::PackedPattern& packed = g.tables.packed_patterns[i];
      packed.prefilter = text_index(g);
      const std::uint32_t flags = number();
      packed.source = flags & kRewritten ? text_index(g) : i;
      packed.back_references = flags & kBackReferences;
      packed.ascii_text = flags & kAsciiTextIsSource ? i : text_index(g);
      packed.ascii_folding = flags & kAsciiFolding;
      packed.guard_ascii_folding = flags & kGuardAsciiFolding;
      if (flags & kHasLowered) packed.lowered = text_index(g);
      if (flags & kHasGuard) packed.guard = text_index(g);
    }
    const std::uint32_t rule_count = number();
    const std::uint32_t repository_count = number();
    const std::uint32_t capture_list_count = number();
    const std::uint32_t capture_count = number();
    const std::uint32_t pattern_entry_count = number();
    // Each takes a byte at least, so a count beyond the data is broken, not merely large.
    if (!in_.ok() || rule_count == 0 ||
        std::max({rule_count, repository_count, capture_list_count, capture_count, pattern_entry_count}) >
            in_.remaining())
      return broken("counts");
    // All rules and repositories exist before the first is read, since a rule may point to one
    // that comes later.
    g.rule_storage.append(rule_count);
    g.repository_storage.append(repository_count);
    g.capture_storage.reserve(capture_list_count);
    g.tables.captures.reserve(capture_count);
    g.tables.patterns.reserve(pattern_entry_count);
    g.tables.nested_repositories = repository_count > 1;
    for (RawRule& rule : g.rule_storage.all()) read_rule(g, rule);
    for (RawRepository& repository : g.repository_storage.all()) {
      const std::uint32_t size = number();
      for (std::uint32_t i = 0; i < size && in_.ok(); ++i) {
        // Read in its own statement: an assignment evaluates its right side first, so reading the
        // name inside the brackets would take the rule's index before it.
        std::string name(text(g));
        repository[std::move(name)] = rule(g);
      }
    }
    g.scope_name = text(g);
    g.injection_selector = text(g);
    g.self = rule(g);
    g.repository = optional_repository(g);
    const std::uint32_t injections = number();
    for (std::uint32_t i = 0; i < injections && in_.ok(); ++i) {
      // Read ahead of the call, as the order in which arguments are evaluated is not fixed.
      std::string selector(text(g));
      g.injections.emplace_back(std::move(selector), rule(g));
    }
    // Bytes left over mean the layout was misread even if each read succeeded. A grammar without a
    // repository is refused too.
    if (!in_.ok() || in_.remaining() != 0 || !g.repository) return broken("grammar");
    return grammar;
  }

 private:
  std::unexpected<std::string> broken(std::string_view where) {
    return std::unexpected("packed grammar is broken at its " + std::string(where));
  }

  std::uint32_t number() { return in_.number(); }
  // The index, in the grammar's table, of the next text.
  std::uint32_t text_index(const RawGrammar& g) {
    const std::uint32_t index = number() + 1;
    if (index >= g.tables.texts.size()) {
      in_.fail();
      return 0;
    }
    // On failure the 0 returned above is still a valid index, that of the empty text, so text()
    // needs no check.
    return index;
  }
  std::string_view text(const RawGrammar& g) { return g.tables.texts[text_index(g)]; }
  const RawRule* rule(RawGrammar& g) {
    const std::uint32_t index = number();
    if (index >= g.rule_storage.size()) {
      in_.fail();
      return nullptr;
    }
    return &g.rule_storage[index];
  }
  const RawRepository* optional_repository(RawGrammar& g) {
    const std::uint32_t index = number();
    if (index == 0) return nullptr;
    // Still shifted by one here: with 3 repositories, 3 is the last valid value and gives the one
    // at index 2.
    if (index > g.repository_storage.size()) {
      in_.fail();
      return nullptr;
    }
    return &g.repository_storage[index - 1];
  }

  void read_rule(RawGrammar& g, RawRule& r) {
    r.tables = &g.tables;
    for (std::uint32_t& t : r.texts) t = text_index(g);
    const std::uint32_t flags = number();
    r.has_match = flags & kHasMatch;
    r.has_begin = flags & kHasBegin;
    r.has_end = flags & kHasEnd;
    r.has_while = flags & kHasWhile;
    r.has_include = flags & kHasInclude;
    r.apply_end_pattern_last = flags & kApplyEndPatternLast;
    r.has_patterns = flags & kHasPatterns;
    if (number() != 0) read_captures(g, capture_lists(g, r));
    const std::uint32_t patterns = number();
    if (patterns > in_.remaining()) {
      in_.fail();
      return;
    }
    // A range in a table shared by all rules: 3 entries read after 10 others give begin 10 and
    // count 3. The range has no gaps, because rule() only takes an address and reads no other rule
    // in between.
    r.patterns_begin = static_cast<std::uint32_t>(g.tables.patterns.size());
    for (std::uint32_t i = 0; i < patterns && in_.ok(); ++i) g.tables.patterns.push_back(rule(g));
    r.patterns_count = static_cast<std::uint32_t>(g.tables.patterns.size()) - r.patterns_begin;
    r.repository = optional_repository(g);
  }

  void read_captures(RawGrammar& g, RawRule::CaptureLists& lists) {
    for (RawRule::Captures* c : {&lists.captures, &lists.begin_captures, &lists.end_captures,
                                 &lists.while_captures}) {
      c->present = number() != 0;
      const std::uint32_t count = number();
      // The failure also keeps the loop below from running.
      if (count > in_.remaining()) in_.fail();
      c->begin = static_cast<std::uint32_t>(g.tables.captures.size());
      for (std::uint32_t i = 0; i < count && in_.ok(); ++i) {
        const int capture = static_cast<int>(number());
        g.tables.captures.push_back({capture, rule(g)});
      }
      c->count = static_cast<std::uint32_t>(g.tables.captures.size()) - c->begin;
    }
  }

  PackedReader in_;
};

}  // namespace

std::string pack_raw_grammar(const RawGrammar& grammar) {
  return Packer(grammar).pack();
}

// The magic opens with a zero byte, which JSON text cannot start with, so the two forms are not
// confused.
bool is_packed_grammar(std::string_view data) {
  return data.starts_with(kMagic);
}

std::expected<std::unique_ptr<RawGrammar>, std::string> unpack_raw_grammar(std::string_view data) {
  if (!is_packed_grammar(data)) return std::unexpected("not a packed grammar");
  return Unpacker(data).unpack();
}

}  // namespace sorvel::highlight
