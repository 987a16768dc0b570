/*
 * Turns the JSON text of a TextMate grammar into a graph of rules linked by plain pointers.
 * parse_raw_grammar checks the root and the scope name, then hands the subtrees to a Reader, whose
 * methods call one another down the JSON nesting. Every node is placed in the RawGrammar's own
 * storage, so the pointers last as long as the grammar does. Include names are recorded but not
 * followed.
 */
#include "markdown/highlight/raw_grammar.hpp"

#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>

namespace sorvel::highlight {
namespace {

using Json = nlohmann::ordered_json;

// Builds the rule graph of one grammar; values of the wrong type count as absent, as in the
// reference implementation where a falsy member is ignored.
class Reader {
 public:
  explicit Reader(RawGrammar& grammar) : g_(grammar) {}

  const RawRule* rule(const Json& j) {
    // `r` is held across the recursive calls below, which add further rules, so rule_storage must
    // not move its elements as it grows.
    RawRule& r = g_.rule_storage.emplace_back();
    // A value that is no object still yields a rule, with nothing set, so a patterns list keeps
    // one entry per JSON item.
    if (!j.is_object()) return &r;
    for (const auto& [key, value] : j.items()) {
      if (key == "name") {
        text(value, r.name);
      } else if (key == "contentName") {
        text(value, r.content_name);
      } else if (key == "match") {
        r.has_match = text(value, r.match) && !r.match.empty();
      } else if (key == "begin") {
        r.has_begin = text(value, r.begin);
      } else if (key == "end") {
        r.has_end = text(value, r.end);
      } else if (key == "while") {
        r.has_while = text(value, r.while_) && !r.while_.empty();
      } else if (key == "include") {
        r.has_include = text(value, r.include) && !r.include.empty();
      } else if (key == "applyEndPatternLast") {
        // Truthiness as in JavaScript for booleans and numbers: true and 1 set the flag, 0 does
        // not; a string such as "1" leaves it unset.
        r.apply_end_pattern_last =
            (value.is_boolean() && value.get<bool>()) || (value.is_number() && value.get<double>() != 0);
      } else if (key == "captures") {
        captures(value, r.captures);
      } else if (key == "beginCaptures") {
        captures(value, r.begin_captures);
      } else if (key == "endCaptures") {
        captures(value, r.end_captures);
      } else if (key == "whileCaptures") {
        captures(value, r.while_captures);
      } else if (key == "patterns") {
        r.has_patterns = patterns(value, r.patterns);
      } else if (key == "repository") {
        r.repository = repository(value);
      }
    }
    return &r;
  }

  bool patterns(const Json& j, std::vector<const RawRule*>& out) {
    // An empty array still returns true, which lets the caller tell "patterns": [] from no
    // patterns at all.
    if (!j.is_array()) return false;
    out.reserve(j.size());
    for (const auto& item : j) out.push_back(rule(item));
    return true;
  }

  const RawRepository* repository(const Json& j) {
    if (!j.is_object()) return nullptr;
    // Rules read below may hold repositories of their own, so this reference too has to survive
    // growth of its storage.
    RawRepository& repo = g_.repository_storage.emplace_back();
    repo.reserve(j.size());
    for (const auto& [key, value] : j.items()) repo.emplace(key, rule(value));
    return &repo;
  }

 private:
  static bool text(const Json& j, std::string& out) {
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
  }

  void captures(const Json& j, RawRule::Captures& out) {
    if (j.is_object()) {
      out.present = true;
      for (const auto& [key, value] : j.items()) add_capture(key, value, out);
    } else if (j.is_array()) {
      out.present = true;
      // An array numbers its captures by position, so its second element is read as if under the
      // key "1".
      for (std::size_t i = 0; i < j.size(); ++i) add_capture(std::to_string(i), j[i], out);
    }
  }

  void add_capture(std::string_view key, const Json& value, RawRule::Captures& out) {
    // Like parseInt: leading digits count, anything after them is ignored.
    int number = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
    // "2x" is kept as capture 2, while "x", "-1" and a number too large for int are dropped,
    // before any rule is made for them.
    if (ec != std::errc() || end == key.data() || number < 0) return;
    out.items.emplace_back(number, rule(value));
  }

  RawGrammar& g_;
};

}  // namespace

std::expected<std::unique_ptr<RawGrammar>, std::string> parse_raw_grammar(std::string_view json_text) {
  // Without exceptions, malformed text gives a discarded value, which is no object either, so both
  // cases end in the error below.
  Json root = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::unexpected("grammar is not a JSON object");
  auto grammar = std::make_unique<RawGrammar>();
  Reader reader(*grammar);
  if (auto it = root.find("scopeName"); it != root.end() && it->is_string())
    grammar->scope_name = it->get<std::string>();
  if (grammar->scope_name.empty()) return std::unexpected("grammar has no scope name");
  if (auto it = root.find("injectionSelector"); it != root.end() && it->is_string())
    grammar->injection_selector = it->get<std::string>();

  RawRule& self = grammar->rule_storage.emplace_back();
  self.name = grammar->scope_name;
  if (auto it = root.find("patterns"); it != root.end())
    self.has_patterns = reader.patterns(*it, self.patterns);
  grammar->self = &self;

  if (auto it = root.find("repository"); it != root.end()) grammar->repository = reader.repository(*it);
  // Gives a grammar without a usable repository an empty one, so the pointer is never null in a
  // returned grammar.
  if (!grammar->repository) grammar->repository = &grammar->repository_storage.emplace_back();

  if (auto it = root.find("injections"); it != root.end() && it->is_object())
    for (const auto& [selector, value] : it->items())
      grammar->injections.emplace_back(selector, reader.rule(value));
  return grammar;
}

}  // namespace sorvel::highlight
