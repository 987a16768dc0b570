/*
 * Turns a parsed grammar into one compact byte string and back, replacing pointers between rules,
 * repositories and texts with indexes. The packer first assigns every index, then writes the body
 * while gathering its distinct texts, and finally puts the text table in front. The unpacker reads
 * in exactly that order and creates all rules before filling any, so that an index can refer to a
 * rule further on. The two sides mirror each other field by field, and a change to one needs the
 * same change in the other. Unpacked texts are views into the input, which must therefore outlive
 * the grammar.
 */
#include "markdown/highlight/packed_grammar.hpp"

#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace sorvel::highlight {
namespace {

// Layout, every number in 7-bit groups, low first, the top bit set on all but the last: the magic;
// the texts (length, bytes); the rules and the repositories (their counts first, then each); the
// grammar's own members. Rules, repositories and texts are referred to by index.
constexpr std::string_view kMagic{"\0sorvel-grammar-3\n", 18};

// Bits of one number per rule. All seven together make 127, which still fits in a single byte; an
// eighth flag would make some rules take two.
constexpr std::uint32_t kHasMatch = 1;
constexpr std::uint32_t kHasBegin = 2;
constexpr std::uint32_t kHasEnd = 4;
constexpr std::uint32_t kHasWhile = 8;
constexpr std::uint32_t kHasInclude = 16;
constexpr std::uint32_t kApplyEndPatternLast = 32;
constexpr std::uint32_t kHasPatterns = 64;

// Holds views of the grammar's texts and pointers to its rules, so the grammar must stay alive and
// unchanged until pack() returns.
class Packer {
 public:
  explicit Packer(const RawGrammar& grammar) : g_(grammar) {
    // Rules that only name scopes, mostly those of captures, are written once per pair of names:
    // such a rule resolves nothing, so which of its copies is used makes no difference. So are
    // rules that only include another, as long as the grammar has no nested repositories: an
    // include then means the same wherever it is written.
    const bool one_repository = g_.repository_storage.size() <= 1;
    std::map<std::tuple<std::string_view, std::string_view, std::string_view>, std::size_t> leaves;
    for (const RawRule& rule : g_.rule_storage.all()) {
      if (is_leaf(rule) && (rule.include().empty() || one_repository)) {
        // The index offered is the place the rule takes if it is pushed below. When an equal leaf
        // exists, the rule is mapped to that one's index and not written: two copies naming the
        // same scope at places 4 and 9 would both be referred to as 4.
        auto [it, inserted] = leaves.try_emplace({rule.name(), rule.content_name(), rule.include()}, rules_.size());
        rule_index_.emplace(&rule, it->second);
        if (!inserted) continue;
      } else {
        rule_index_.emplace(&rule, rules_.size());
      }
      rules_.push_back(&rule);
    }
    for (const RawRepository& repository : g_.repository_storage.all())
      repository_index_.emplace(&repository, repository_index_.size());
  }

  // Meant for one call, since body_ and texts_ keep growing. The counts lead the body because the
  // reader allocates everything from them before it resolves an index.
  std::string pack() {
    number(rules_.size());
    number(g_.repository_storage.size());
    for (const RawRule* rule : rules_) write_rule(*rule);
    for (const RawRepository& repository : g_.repository_storage.all()) {
      number(repository.size());
      for (const auto& [name, rule] : repository) {
        text(name);
        // at() throws when the rule is not in the grammar's own storage, so a stray pointer stops
        // the packing instead of producing a wrong index.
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

    // The text table can be written only now, as the body had to be complete before all its texts
    // were known.
    std::string out(kMagic);
    append(out, texts_.size());
    for (std::string_view t : texts_) {
      append(out, t.size());
      out += t;
    }
    return out + body_;
  }

 private:
  static void append(std::string& out, std::size_t value) {
    // 300 is written as 0xAC 0x02: the low seven bits, 44, with the top bit set, then 300 >> 7 =
    // 2.
    for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
    out.push_back(static_cast<char>(value));
  }
  // A rule with no patterns of its own: it names scopes, includes another, or both.
  static bool is_leaf(const RawRule& r) {
    // Equal leaves are merged by their three texts alone, so everything else must be at its
    // default. has_include must agree with the include text for the same reason: a flag that
    // differed would be lost in the merge.
    return r.match().empty() && r.begin().empty() && r.end().empty() && r.while_().empty() && !r.has_match &&
           !r.has_begin && !r.has_end && !r.has_while && r.has_include == !r.include().empty() &&
           !r.apply_end_pattern_last && !r.has_patterns && r.patterns().empty() && !r.capture_lists &&
           !r.repository;
  }
  void number(std::size_t value) { append(body_, value); }
  void text(std::string_view value) {
    // A repeated text is stored once, and its index follows the order of first use.
    auto [it, inserted] = text_index_.try_emplace(value, texts_.size());
    if (inserted) texts_.push_back(value);
    number(it->second);
  }
  void optional_repository(const RawRepository* repository) {
    // 0 stands for no repository, so real indexes are shifted up by one.
    number(repository ? repository_index_.at(repository) + 1 : 0);
  }

  void write_rule(const RawRule& r) {
    // read_rule fills the rule's text array from these seven in sequence, so their order here must
    // match the order of that array.
    for (std::string_view t : {r.name(), r.content_name(), r.match(), r.begin(), r.end(), r.while_(), r.include()})
      text(t);
    number((r.has_match ? kHasMatch : 0) | (r.has_begin ? kHasBegin : 0) | (r.has_end ? kHasEnd : 0) |
           (r.has_while ? kHasWhile : 0) | (r.has_include ? kHasInclude : 0) |
           (r.apply_end_pattern_last ? kApplyEndPatternLast : 0) | (r.has_patterns ? kHasPatterns : 0));
    number(r.capture_lists != nullptr);
    if (r.capture_lists) write_captures(*r.capture_lists);
    number(r.patterns().size());
    for (const RawRule* p : r.patterns()) number(rule_index_.at(p));
    optional_repository(r.repository);
  }

  void write_captures(const RawRule::CaptureLists& lists) {
    // Always four lists in this order, empty ones included; the reader has no marker to tell them
    // apart.
    for (const RawRule::Captures* c : {&lists.captures, &lists.begin_captures, &lists.end_captures,
                                       &lists.while_captures}) {
      number(c->present);
      number(c->items.size());
      for (const auto& [capture, rule] : c->items) {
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
  std::string body_;
};

// Reads with a position that only moves forward and a flag that, once cleared, stays cleared.
// Helpers return a harmless value on failure, so callers can carry on and the flag is checked at a
// few points and at the end.
class Unpacker {
 public:
  // Skips the magic without looking at it; unpack_raw_grammar must have checked it.
  explicit Unpacker(std::string_view data) : data_(data.substr(kMagic.size())) {}

  std::expected<std::unique_ptr<RawGrammar>, std::string> unpack() {
    auto grammar = std::make_unique<RawGrammar>();
    RawGrammar& g = *grammar;
    // The packed texts follow the grammar's empty text 0.
    std::vector<std::string_view>& texts = g.tables.texts;
    const std::uint32_t text_count = number();
    // Each text takes at least its length byte, so a larger count is impossible. Testing it first
    // keeps broken data from causing a huge reservation.
    if (text_count > data_.size()) return broken("texts");
    texts.reserve(text_count + 1);
    for (std::uint32_t i = 0; i < text_count && ok_; ++i) {
      const std::uint32_t length = number();
      // pos_ never passes the end, so the subtraction cannot wrap, as adding length to pos_ might.
      if (length > data_.size() - pos_) return broken("text");
      texts.push_back(data_.substr(pos_, length));
      pos_ += length;
    }
    const std::uint32_t rule_count = number();
    const std::uint32_t repository_count = number();
    // Each rule takes more than one byte, so a count beyond the data is broken, not merely large.
    if (!ok_ || rule_count == 0 || rule_count > data_.size() || repository_count > data_.size())
      return broken("counts");
    // All at once and before any rule is read, because rule() hands out addresses into this
    // storage and it must not grow afterwards.
    g.rule_storage.append(rule_count);
    g.repository_storage.append(repository_count);
    g.tables.nested_repositories = repository_count > 1;
    for (RawRule& rule : g.rule_storage.all()) read_rule(g, rule);
    for (RawRepository& repository : g.repository_storage.all()) {
      const std::uint32_t size = number();
      for (std::uint32_t i = 0; i < size && ok_; ++i) {
        std::string name(text(g));
        repository[std::move(name)] = rule(g);
      }
    }
    g.scope_name = text(g);
    g.injection_selector = text(g);
    g.self = rule(g);
    g.repository = optional_repository(g);
    const std::uint32_t injections = number();
    for (std::uint32_t i = 0; i < injections && ok_; ++i) {
      std::string selector(text(g));
      g.injections.emplace_back(std::move(selector), rule(g));
    }
    // Leftover bytes count as broken too, since they mean that writer and reader disagree about
    // the layout.
    if (!ok_ || pos_ != data_.size() || !g.repository) return broken("grammar");
    return grammar;
  }

 private:
  std::unexpected<std::string> broken(std::string_view where) {
    return std::unexpected("packed grammar is broken at its " + std::string(where));
  }

  std::uint32_t number() {
    std::uint32_t value = 0;
    // At most five groups, with shifts 0 to 28. Data that ends inside a number, or a fifth byte
    // that still announces another, clears the flag and yields 0.
    for (int shift = 0; shift < 32; shift += 7) {
      if (pos_ == data_.size()) break;
      const auto byte = static_cast<unsigned char>(data_[pos_++]);
      value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return value;
    }
    ok_ = false;
    return 0;
  }
  // The index, in the grammar's table, of the next text.
  std::uint32_t text_index(const RawGrammar& g) {
    // Shifted by one past the empty text at the front of the table: packed index 0 is entry 1. On
    // failure 0 is returned, which is that empty text.
    const std::uint32_t index = number() + 1;
    if (index >= g.tables.texts.size()) {
      ok_ = false;
      return 0;
    }
    return index;
  }
  std::string_view text(const RawGrammar& g) { return g.tables.texts[text_index(g)]; }
  const RawRule* rule(RawGrammar& g) {
    const std::uint32_t index = number();
    if (index >= g.rule_storage.size()) {
      ok_ = false;
      return nullptr;
    }
    return &g.rule_storage[index];
  }
  const RawRepository* optional_repository(RawGrammar& g) {
    const std::uint32_t index = number();
    if (index == 0) return nullptr;
    // The stored number starts at 1, so one equal to the size is still valid and names the last
    // repository.
    if (index > g.repository_storage.size()) {
      ok_ = false;
      return nullptr;
    }
    return &g.repository_storage[index - 1];
  }

  void read_rule(RawGrammar& g, RawRule& r) {
    // The rule holds only indexes and looks them up through this pointer. It stays valid when
    // unpack() returns, because the grammar is on the heap and only its owner moves.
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
    if (patterns > data_.size()) {
      ok_ = false;
      return;
    }
    // Patterns of all rules lie in one shared vector, each rule owning a slice: with 5 entries
    // present and 3 read, it begins at 5 and counts 3. The slice has no gaps because rule() only
    // looks up an address and never reads another rule.
    r.patterns_begin = static_cast<std::uint32_t>(g.tables.patterns.size());
    for (std::uint32_t i = 0; i < patterns && ok_; ++i) g.tables.patterns.push_back(rule(g));
    r.patterns_count = static_cast<std::uint32_t>(g.tables.patterns.size()) - r.patterns_begin;
    r.repository = optional_repository(g);
  }

  void read_captures(RawGrammar& g, RawRule::CaptureLists& lists) {
    for (RawRule::Captures* c : {&lists.captures, &lists.begin_captures, &lists.end_captures,
                                 &lists.while_captures}) {
      c->present = number() != 0;
      const std::uint32_t count = number();
      // A count that is too large needs no check of its own: the data runs out, number() clears
      // the flag and the loop ends.
      for (std::uint32_t i = 0; i < count && ok_; ++i) {
        const int capture = static_cast<int>(number());
        c->items.emplace_back(capture, rule(g));
      }
    }
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

std::string pack_raw_grammar(const RawGrammar& grammar) {
  return Packer(grammar).pack();
}

bool is_packed_grammar(std::string_view data) {
  return data.starts_with(kMagic);
}

std::expected<std::unique_ptr<RawGrammar>, std::string> unpack_raw_grammar(std::string_view data) {
  // Needed before the Unpacker is built, as its constructor cuts off the magic's length unseen.
  if (!is_packed_grammar(data)) return std::unexpected("not a packed grammar");
  return Unpacker(data).unpack();
}

}  // namespace sorvel::highlight
