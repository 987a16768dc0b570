#pragma once
// A TextMate grammar as read from its JSON file: rules exactly as written, before any include is resolved.
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markdown/highlight/stable_storage.hpp"

namespace sorvel::highlight {

struct RawRule;
using RawRepository = std::unordered_map<std::string, const RawRule*>;

// Optional members keep the difference between absent and empty, since the two behave differently.
// Texts point into the grammar's own storage or the packed data it was read from.
struct RawRule {
  std::string_view name;
  std::string_view content_name;
  std::string_view match;
  std::string_view begin;
  std::string_view end;
  std::string_view while_;
  std::string_view include;
  bool has_match = false;  // a non-empty "match"
  bool has_begin = false;  // "begin" present, even empty
  bool has_end = false;
  bool has_while = false;    // a non-empty "while"
  bool has_include = false;  // a non-empty "include"
  bool apply_end_pattern_last = false;

  struct Captures {
    bool present = false;
    std::vector<std::pair<int, const RawRule*>> items;  // capture number and its rule
  };
  // Kept apart from the rule: most rules have no captures, and a grammar has thousands of rules.
  struct CaptureLists {
    Captures captures, begin_captures, end_captures, while_captures;
  };
  CaptureLists* capture_lists = nullptr;

  const Captures& captures() const { return list(&CaptureLists::captures); }
  const Captures& begin_captures() const { return list(&CaptureLists::begin_captures); }
  const Captures& end_captures() const { return list(&CaptureLists::end_captures); }
  const Captures& while_captures() const { return list(&CaptureLists::while_captures); }

  bool has_patterns = false;
  std::vector<const RawRule*> patterns;
  const RawRepository* repository = nullptr;

 private:
  const Captures& list(Captures CaptureLists::*member) const {
    static const Captures none;
    return capture_lists ? capture_lists->*member : none;
  }
};

struct RawGrammar {
  std::string scope_name;
  std::string injection_selector;
  // The grammar's top level as a rule: its patterns, named after the base scope ("$self").
  const RawRule* self = nullptr;
  const RawRepository* repository = nullptr;
  std::vector<std::pair<std::string, const RawRule*>> injections;  // selector and rule, in file order

  StableStorage<RawRule> rule_storage;
  StableStorage<RawRepository> repository_storage;
  StableStorage<RawRule::CaptureLists> capture_storage;
  std::deque<std::string> text_storage;  // texts read from JSON
};

// Reads a grammar from its JSON text; an error names what is malformed. The grammar keeps its own
// copies of the texts.
// The capture lists of a rule of `grammar`, made on first need.
RawRule::CaptureLists& capture_lists(RawGrammar& grammar, RawRule& rule);

std::expected<std::unique_ptr<RawGrammar>, std::string> parse_raw_grammar(std::string_view json_text);

}  // namespace sorvel::highlight
