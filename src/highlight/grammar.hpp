#pragma once
// One grammar ready to tokenize with: its rules, built lazily from the raw grammar as the text
// reaches them, with includes resolved against its own repository, $self, $base and other grammars.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "highlight/raw_grammar.hpp"
#include "highlight/regex_scanner.hpp"
#include "highlight/scope_selector.hpp"

namespace sorvel::highlight {

class GrammarLibrary;

// Ids the scanners report for a rule's own end and while patterns.
constexpr int kEndRuleId = -1;
constexpr int kWhileRuleId = -2;

enum class RuleKind { match, include_only, begin_end, begin_while };

// Where include names are looked up: a grammar's repository, overlaid by nested repositories.
struct RuleContext {
  const RawGrammar* grammar = nullptr;
  const RawRepository* repository = nullptr;
  const RuleContext* parent = nullptr;
};

struct ScopeTemplate {
  std::string_view text;  // empty: the rule adds no scope; points into the raw grammar
  bool has_captures = false;
};

struct Rule;

// A rule's pattern, one with every rule that writes the same source.
struct RulePattern {
  CompiledPattern* compiled = nullptr;
  bool has_back_references = false;  // holds \1 and the like
};

// What a rule does with one group of its match.
struct CaptureRule {
  ScopeTemplate name;
  ScopeTemplate content_name;
  const Rule* retokenize = nullptr;  // the patterns the group's text is run through, if any
};

// Capture rules by group number (nullptr where the grammar names none).
struct RuleCaptures {
  std::vector<const CaptureRule*> of_match;  // of "match", or of "begin"
  std::vector<const CaptureRule*> of_end;    // of "end", or of "while"
};

struct RuleScanner {
  mutable Scanner scanner;    // keeps per-scan state
  std::vector<int> rule_ids;  // rule id of each pattern of the scanner
};

struct Rule {
  RuleKind kind = RuleKind::match;
  int id = 0;
  const RawRule* raw = nullptr;
  const RuleContext* context = nullptr;
  ScopeTemplate name;
  ScopeTemplate content_name;
  RulePattern match;  // "match", or "begin"
  RulePattern end;    // "end", or "while"
  bool apply_end_pattern_last = false;

  // Built on first use.
  std::unique_ptr<RuleCaptures> captures;
  bool patterns_resolved = false;
  bool resolving = false;
  std::vector<Rule*> patterns;
  bool collected = false;
  std::vector<std::pair<CompiledPattern*, int>> scan_list;  // flattened patterns and their rule ids
  std::unique_ptr<RuleScanner> scanner;
  std::unique_ptr<RuleScanner> while_scanner;
  // By end or while pattern, for patterns with back-references.
  std::unique_ptr<std::unordered_map<std::string, std::unique_ptr<RuleScanner>>> scanners_by_end;
};

struct Injection {
  std::unique_ptr<ScopeMatcher> matcher;
  const Rule* rule = nullptr;
  int priority = 0;
};

class Grammar {
 public:
  Grammar(GrammarLibrary& library, const RawGrammar& root);
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  const std::string& scope_name() const { return root_.scope_name; }
  Rule& root_rule() { return *root_rule_; }
  Rule& rule(int id) { return *rules_[static_cast<std::size_t>(id)]; }
  PatternCache& patterns();

  // Injections of the grammar itself and of grammars injected into it, by priority.
  const std::vector<Injection>& injections();

  // The capture rules of a rule, made on first need: most rules never match.
  const RuleCaptures& captures(Rule& rule);

  // The scanner of a rule's patterns (with its end pattern for a begin/end rule). `end_source` is
  // the end pattern with back-references resolved, when it has any.
  const RuleScanner& scanner(Rule& rule, const std::string* end_source);
  const RuleScanner& while_scanner(Rule& rule, const std::string* while_source);

 private:
  Rule& rule_for(const RawRule& raw, const RuleContext& context);
  std::vector<const CaptureRule*> capture_rules(const RawRule& owner, const RawRule::Captures& captures,
                                                const RuleContext& context);
  const std::vector<Rule*>& resolved_patterns(Rule& rule);
  struct Target {
    const RawRule* raw = nullptr;
    const RuleContext* context = nullptr;
  };
  Target resolve_include(std::string_view include, const RuleContext& context, bool load);
  bool is_void(const RawRule& raw, const RuleContext& context, int depth);
  void assign_contexts(const RawRule& raw, const RuleContext& context, int depth);
  const RuleContext& overlay_context(const RawRule& raw, const RuleContext& context);
  const RuleContext* top_context(std::string_view scope, bool load);
  RulePattern pattern(const RawRule& raw, RawRule::Text which);
  void collect(Rule& rule, std::vector<std::pair<CompiledPattern*, int>>& out);
  void build_scan_list(Rule& rule);
  const RuleScanner& cached_scanner(
      Rule& rule, std::unique_ptr<RuleScanner>& fixed,
      const std::vector<std::pair<CompiledPattern*, int>>& list, const std::string* resolved,
      std::size_t resolved_index);
  std::unique_ptr<RuleScanner> compile(
      const std::vector<std::pair<CompiledPattern*, int>>& list, const std::string* replaced_source,
      std::size_t replaced_index);

  GrammarLibrary& library_;
  const RawGrammar& root_;
  std::deque<RuleContext> contexts_;
  std::unordered_map<std::string, const RuleContext*> top_contexts_;
  std::vector<std::unique_ptr<Rule>> rules_;  // by id; id 0 unused
  std::deque<CaptureRule> capture_rules_;
  std::unordered_map<const RawRule*, Rule*> rule_by_raw_;
  // The context each raw rule is first reached with, walking the grammar depth-first in file order:
  // a rule shared by several nested repositories resolves its includes in that first one. Only
  // grammars with nested repositories are walked.
  std::unordered_map<const RawRule*, const RuleContext*> first_context_;
  std::unordered_map<const RawRule*, const RuleContext*> overlay_contexts_;
  Rule* root_rule_ = nullptr;
  bool injections_collected_ = false;
  std::vector<Injection> injections_;
};

}  // namespace sorvel::highlight
