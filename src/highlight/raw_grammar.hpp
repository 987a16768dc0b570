#pragma once
// A TextMate grammar as read from its JSON file: rules exactly as written, before any include is
// resolved. Read from its packed form, its patterns capture only the groups its rules read.
#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "highlight/pattern_form_sources.hpp"
#include "highlight/stable_storage.hpp"

namespace sorvel::highlight {

struct RawRule;
using RawRepository = std::unordered_map<std::string, const RawRule*>;

// The rule of one group in a capture list.
struct RawCapture {
  int number = 0;
  const RawRule* rule = nullptr;
};

// What a grammar's rules refer to by index, to keep a rule small: a grammar has thousands of
// rules, most of which hold one or two texts.
struct RawGrammarTables {
  std::vector<std::string_view> texts{std::string_view()};  // 0: the empty text
  std::vector<const RawRule*> patterns;                       // each rule's patterns, in one run
  std::vector<RawCapture> captures;                           // each capture list, in one run
  bool nested_repositories = false;  // some rule has a repository of its own
  // What was worked out of a pattern when its grammar was packed, as indices of texts.
  struct PackedPattern {
    std::uint32_t source = 0;      // regex_source.hpp: what to compile; 0: nothing was packed
    bool back_references = false;  // in the source
    std::uint32_t prefilter = 0;   // literal_prefilter.hpp
    std::uint32_t ascii_text = 0;  // pattern_form_sources.hpp
    std::uint32_t lowered = 0;     // 0: no such form
    std::uint32_t guard = 0;       // 0: no guard
    bool ascii_folding = false;
    bool guard_ascii_folding = false;
  };
  // For each of the first texts, those of a packed grammar's patterns.
  std::vector<PackedPattern> packed_patterns;

  // What was packed with a pattern text; nullptr when nothing was.
  const PackedPattern* packed_pattern(std::uint32_t text) const {
    return text < packed_patterns.size() && packed_patterns[text].source ? &packed_patterns[text] : nullptr;
  }
  // The packed prefilter of a text; empty when none was packed.
  std::string_view packed_prefilter(std::uint32_t text) const {
    const PackedPattern* packed = packed_pattern(text);
    return packed ? texts[packed->prefilter] : std::string_view();
  }
  // The packed forms of a text; nothing when none were packed.
  std::optional<PackedForms> packed_forms(std::uint32_t text) const {
    if (!packed_pattern(text)) return std::nullopt;
    const PackedPattern& packed = packed_patterns[text];
    PackedForms forms{.ascii_text = {texts[packed.ascii_text], packed.ascii_folding}};
    if (packed.lowered) forms.lowered = texts[packed.lowered];
    if (packed.guard) forms.guard = FormText{texts[packed.guard], packed.guard_ascii_folding};
    return forms;
  }
};

// Optional members keep the difference between absent and empty, since the two behave differently.
// Texts point into the grammar's own storage or the packed data it was read from.
struct RawRule {
  enum Text : std::uint8_t { kName, kContentName, kMatch, kBegin, kEnd, kWhile, kInclude, kTextCount };

  std::string_view name() const { return text(kName); }
  std::string_view content_name() const { return text(kContentName); }
  std::string_view match() const { return text(kMatch); }
  std::string_view begin() const { return text(kBegin); }
  std::string_view end() const { return text(kEnd); }
  std::string_view while_() const { return text(kWhile); }
  std::string_view include() const { return text(kInclude); }
  std::string_view text(Text which) const { return tables->texts[texts[which]]; }

  std::span<const RawRule* const> patterns() const {
    return std::span(tables->patterns).subspan(patterns_begin, patterns_count);
  }

  const RawGrammarTables* tables = nullptr;
  std::array<std::uint32_t, kTextCount> texts{};  // indices into tables->texts
  std::uint32_t patterns_begin = 0;               // into tables->patterns
  std::uint32_t patterns_count = 0;
  bool has_match = false;  // a non-empty "match"
  bool has_begin = false;  // "begin" present, even empty
  bool has_end = false;
  bool has_while = false;    // a non-empty "while"
  bool has_include = false;  // a non-empty "include"
  bool apply_end_pattern_last = false;
  bool has_patterns = false;

  struct Captures {
    bool present = false;
    std::uint32_t begin = 0;  // into tables->captures
    std::uint32_t count = 0;
  };
  // Kept apart from the rule: most rules have no captures.
  struct CaptureLists {
    Captures captures, begin_captures, end_captures, while_captures;
  };
  CaptureLists* capture_lists = nullptr;

  const Captures& captures() const { return list(&CaptureLists::captures); }
  const Captures& begin_captures() const { return list(&CaptureLists::begin_captures); }
  const Captures& end_captures() const { return list(&CaptureLists::end_captures); }
  const Captures& while_captures() const { return list(&CaptureLists::while_captures); }
  std::span<const RawCapture> items(const Captures& list) const {
    return std::span(tables->captures).subspan(list.begin, list.count);
  }

  const RawRepository* repository = nullptr;

 private:
  const Captures& list(Captures CaptureLists::*member) const {
    static const Captures none;
    return capture_lists ? capture_lists->*member : none;
  }
};

struct RawGrammar {
  RawGrammar() = default;
  RawGrammar(const RawGrammar&) = delete;  // its rules point at its tables
  RawGrammar& operator=(const RawGrammar&) = delete;

  std::string scope_name;
  std::string injection_selector;
  // The grammar's top level as a rule: its patterns, named after the base scope ("$self").
  const RawRule* self = nullptr;
  const RawRepository* repository = nullptr;
  std::vector<std::pair<std::string, const RawRule*>> injections;  // selector and rule, in file order

  RawGrammarTables tables;
  StableStorage<RawRule> rule_storage;
  StableStorage<RawRepository> repository_storage;
  StableStorage<RawRule::CaptureLists> capture_storage;
  std::deque<std::string> text_storage;  // texts read from JSON

  // A new rule of this grammar, without members.
  RawRule& add_rule();
  // Sets a text of a rule; the text must outlive the grammar, or be held in its storage.
  void set_text(RawRule& rule, RawRule::Text which, std::string_view text);
};

// The capture lists of a rule of `grammar`, made on first need.
RawRule::CaptureLists& capture_lists(RawGrammar& grammar, RawRule& rule);

// Reads a grammar from its JSON text; an error names what is malformed. The grammar keeps its own
// copies of the texts.
std::expected<std::unique_ptr<RawGrammar>, std::string> parse_raw_grammar(std::string_view json_text);

}  // namespace sorvel::highlight
