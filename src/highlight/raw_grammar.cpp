/*
 * Turns the JSON text of one grammar into a RawGrammar by following the parser's events with an
 * explicit stack. An opened object or array pushes a level saying what its contents mean, and its
 * close pops that level. Rules, repositories and texts go straight into the grammar's storage,
 * while pattern and capture lists grow in side maps, because a nested rule can start its own lists
 * before the outer one is complete. Once parsing has succeeded, finish() copies those lists into
 * the shared tables; until then a rule's spans are empty.
 */
#include "highlight/raw_grammar.hpp"

#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>

namespace sorvel::highlight {
namespace {

// Builds the rule graph of one grammar straight from the parser's events, without a JSON tree
// in between: the large grammars are read several times faster this way. Values of the wrong type
// count as absent, as in the reference implementation where a falsy member is ignored; a later
// duplicate key replaces the earlier one, as JSON.parse does.
class GrammarBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The grammar's top level is the first rule added, so it is rule_storage.front(), which
  // parse_raw_grammar later names after the scope.
  explicit GrammarBuilder(RawGrammar& grammar) : g_(grammar) {
    self_ = &g_.add_rule();
    g_.self = self_;
  }

  // Lays out each rule's patterns and capture lists, read into lists of their own, in one run of
  // the grammar's tables.
  void finish() {
    // The maps have no fixed order, so runs need not follow the file; only the items within a run
    // do. If the first list visited holds 2 patterns and the next 3, their begins are 0 and 2.
    for (auto& [rule, list] : pattern_lists_) {
      rule->patterns_begin = static_cast<std::uint32_t>(g_.tables.patterns.size());
      rule->patterns_count = static_cast<std::uint32_t>(list.size());
      g_.tables.patterns.insert(g_.tables.patterns.end(), list.begin(), list.end());
    }
    for (auto& [captures, items] : capture_items_) {
      captures->begin = static_cast<std::uint32_t>(g_.tables.captures.size());
      captures->count = static_cast<std::uint32_t>(items.size());
      g_.tables.captures.insert(g_.tables.captures.end(), items.begin(), items.end());
    }
  }

  bool null() override { return true; }
  bool boolean(bool value) override {
    if (at(Frame::rule) && key() == "applyEndPatternLast") top().rule->apply_end_pattern_last = value;
    return true;
  }
  bool number_integer(number_integer_t value) override { return number(value != 0); }
  bool number_unsigned(number_unsigned_t value) override { return number(value != 0); }
  bool number_float(number_float_t value, const string_t&) override { return number(value != 0); }
  bool binary(binary_t&) override { return true; }

  // A document that is a bare string arrives with an empty stack, where key() would have nothing
  // to read; at() is false then, so the text is dropped. Strings inside lists or skipped values
  // are dropped the same way.
  bool string(string_t& value) override {
    if (at(Frame::top)) {
      if (key() == "scopeName") g_.scope_name = std::move(value);
      if (key() == "injectionSelector") g_.injection_selector = std::move(value);
    } else if (at(Frame::rule)) {
      set_text(*top().rule, key(), std::move(value));
    }
    return true;
  }

  // The key is stored in the level of its own object, so reading a nested value leaves the outer
  // member's name intact.
  bool key(string_t& value) override {
    top().key = std::move(value);
    return true;
  }

  bool start_object(std::size_t) override {
    if (stack_.empty()) {
      stack_.push_back({Frame::top});
      return true;
    }
    Level& parent = top();
    const std::string& name = parent.key;
    switch (parent.frame) {
      case Frame::top:
        if (name == "repository") return push_repository(g_.repository);
        if (name == "injections") {
          g_.injections.clear();
          return push({Frame::injections});
        }
        break;
      case Frame::rule:
        if (RawRule::Captures* captures = captures_named(*parent.rule, name))
          return push({Frame::captures, nullptr, nullptr, nullptr, &restart(*captures)});
        if (name == "repository") return push_repository(parent.rule->repository);
        break;
      case Frame::patterns:
        return push_rule([&](const RawRule* r) { parent.list->push_back(r); });
      case Frame::repository:
        return push_rule([&](const RawRule* r) { (*parent.repository)[name] = r; });
      case Frame::injections:
        return push_rule([&](const RawRule* r) { g_.injections.emplace_back(name, r); });
      case Frame::captures:
        return push_rule([&](const RawRule* r) { add_capture(*parent.captures, name, r); });
      case Frame::capture_list:
        return push_rule([&](const RawRule* r) {
          // In the array form a capture's number is the list's size before it is added: the first
          // object gets 0, the second 1.
          parent.captures->push_back({static_cast<int>(parent.captures->size()), r});
        });
      case Frame::skip:
        break;
    }
    // What has no meaning here still gets a level, so that its closing event pops the right one;
    // objects and arrays below it land here or in the skip of start_array.
    return push({Frame::skip});
  }

  bool end_object() override { return pop(); }

  bool start_array(std::size_t) override {
    // A root array is skipped whole, so the grammar ends up without a scope name and
    // parse_raw_grammar reports that.
    if (stack_.empty()) return push({Frame::skip});
    Level& parent = top();
    RawRule* rule = parent.frame == Frame::top ? self_ : parent.frame == Frame::rule ? parent.rule : nullptr;
    if (rule && parent.key == "patterns") {
      // The level keeps a pointer to this list while nested rules add lists to the same map. That
      // holds because unordered_map never moves its elements, even on a rehash.
      std::vector<const RawRule*>& list = pattern_lists_[rule];
      list.clear();
      rule->has_patterns = true;
      return push({Frame::patterns, nullptr, &list});
    }
    if (parent.frame == Frame::rule) {
      if (RawRule::Captures* captures = captures_named(*parent.rule, parent.key))
        return push({Frame::capture_list, nullptr, nullptr, nullptr, &restart(*captures)});
    }
    // An array where a rule belongs is a rule without members, as the reference reads it.
    if (parent.frame == Frame::patterns) parent.list->push_back(&g_.add_rule());
    if (parent.frame == Frame::repository) (*parent.repository)[parent.key] = &g_.add_rule();
    return push({Frame::skip});
  }

  bool end_array() override { return pop(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Frame { top, rule, patterns, repository, injections, captures, capture_list, skip };
  // The frame decides which pointer is set: rule for a rule, list for patterns, repository for a
  // repository, captures for both capture forms. The others stay null.
  struct Level {
    Frame frame;
    RawRule* rule = nullptr;
    std::vector<const RawRule*>* list = nullptr;
    RawRepository* repository = nullptr;
    std::vector<RawCapture>* captures = nullptr;
    std::string key;  // the member being read
  };

  Level& top() { return stack_.back(); }
  bool at(Frame frame) const { return !stack_.empty() && stack_.back().frame == frame; }
  const std::string& key() const { return stack_.back().key; }
  bool push(Level level) {
    stack_.push_back(std::move(level));
    return true;
  }
  bool pop() {
    stack_.pop_back();
    return true;
  }

  // Attaching comes before the push because the callbacks use references into the parent level,
  // which push_back may invalidate by moving the stack.
  template <typename Attach>
  bool push_rule(const Attach& attach) {
    RawRule& rule = g_.add_rule();
    attach(&rule);
    return push({Frame::rule, &rule});
  }

  bool push_repository(const RawRepository*& slot) {
    RawRepository& repository = g_.repository_storage.emplace_back();
    slot = &repository;
    return push({Frame::repository, nullptr, nullptr, &repository});
  }

  bool number(bool nonzero) {
    if (at(Frame::rule) && key() == "applyEndPatternLast") top().rule->apply_end_pattern_last = nonzero;
    return true;
  }

  // Creates the rule's capture lists only once the name matches, so a rule with other members
  // alone allocates none. The address returned also serves as the key in capture_items_.
  RawRule::Captures* captures_named(RawRule& rule, std::string_view name) {
    using Lists = RawRule::CaptureLists;
    RawRule::Captures Lists::*member = name == "captures"        ? &Lists::captures
                                       : name == "beginCaptures" ? &Lists::begin_captures
                                       : name == "endCaptures"   ? &Lists::end_captures
                                       : name == "whileCaptures" ? &Lists::while_captures
                                                                 : nullptr;
    return member ? &(capture_lists(g_, rule).*member) : nullptr;
  }

  // kTextCount stands for "no such text", so unknown names store nothing. A repeated key resets
  // the flag as well: "match": "a" followed by "match": "" leaves has_match false and the text
  // empty.
  void set_text(RawRule& r, std::string_view name, std::string value) {
    RawRule::Text which = RawRule::kTextCount;
    if (name == "name") {
      which = RawRule::kName;
    } else if (name == "contentName") {
      which = RawRule::kContentName;
    } else if (name == "match") {
      r.has_match = !value.empty();
      which = RawRule::kMatch;
    } else if (name == "begin") {
      r.has_begin = true;
      which = RawRule::kBegin;
    } else if (name == "end") {
      r.has_end = true;
      which = RawRule::kEnd;
    } else if (name == "while") {
      r.has_while = !value.empty();
      which = RawRule::kWhile;
    } else if (name == "include") {
      r.has_include = !value.empty();
      which = RawRule::kInclude;
    }
    // The table keeps only a view, so the string must not move. A deque's emplace_back leaves its
    // elements in place, which matters for short strings that hold their characters inside the
    // object.
    if (which != RawRule::kTextCount) g_.set_text(r, which, g_.text_storage.emplace_back(std::move(value)));
  }

  // A capture list read anew, as a later duplicate key replaces the earlier one.
  std::vector<RawCapture>& restart(RawRule::Captures& captures) {
    captures.present = true;
    std::vector<RawCapture>& items = capture_items_[&captures];
    items.clear();
    return items;
  }

  // "12abc" gives 12; a key without leading digits, a negative number or one too large for int
  // drops the capture.
  static void add_capture(std::vector<RawCapture>& items, std::string_view key, const RawRule* rule) {
    // Like parseInt: leading digits count, anything after them is ignored.
    int number = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (ec != std::errc() || end == key.data() || number < 0) return;
    items.push_back({number, rule});
  }

  RawGrammar& g_;
  RawRule* self_;
  std::vector<Level> stack_;
  std::unordered_map<RawRule*, std::vector<const RawRule*>> pattern_lists_;
  std::unordered_map<RawRule::Captures*, std::vector<RawCapture>> capture_items_;
};

}  // namespace

RawRule& RawGrammar::add_rule() {
  RawRule& rule = rule_storage.emplace_back();
  rule.tables = &tables;
  return rule;
}

// Index 0 is the empty text already in the table, so the first non-empty text gets 1. Replacing a
// text appends a new entry and leaves the old one unused.
void RawGrammar::set_text(RawRule& rule, RawRule::Text which, std::string_view text) {
  if (text.empty()) {
    rule.texts[which] = 0;
    return;
  }
  rule.texts[which] = static_cast<std::uint32_t>(tables.texts.size());
  tables.texts.push_back(text);
}

RawRule::CaptureLists& capture_lists(RawGrammar& grammar, RawRule& rule) {
  if (!rule.capture_lists) rule.capture_lists = &grammar.capture_storage.emplace_back();
  return *rule.capture_lists;
}

std::expected<std::unique_ptr<RawGrammar>, std::string> parse_raw_grammar(std::string_view json_text) {
  auto grammar = std::make_unique<RawGrammar>();
  GrammarBuilder builder(*grammar);
  // The final true makes the parser reject anything but white space after the JSON value.
  if (!nlohmann::json::sax_parse(json_text, &builder, nlohmann::json::input_format_t::json, true))
    return std::unexpected("grammar is not valid JSON");
  // A scopeName that is missing, empty or not a string ends here.
  if (grammar->scope_name.empty()) return std::unexpected("grammar has no scope name");
  builder.finish();
  // The rule's name is a view of scope_name, so that string must not change afterwards. Handing
  // over the unique_ptr leaves the grammar itself where it is.
  grammar->set_text(grammar->rule_storage.front(), RawRule::kName, grammar->scope_name);
  // Must come before the count below: the top-level repository then accounts for one entry, even
  // when the file has none. With a single nested repository the storage holds 2, and the flag is
  // set.
  if (!grammar->repository) grammar->repository = &grammar->repository_storage.emplace_back();
  grammar->tables.nested_repositories = grammar->repository_storage.size() > 1;
  return grammar;
}

}  // namespace sorvel::highlight
