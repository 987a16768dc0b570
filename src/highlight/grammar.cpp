/*
 * Turns raw grammar rules into rules and scanners on demand: a rule is made when something first
 * refers to it, and its patterns, captures and scanners are worked out on first use and kept. A
 * scanner request flattens the rule's resolved includes into one ordered pattern list and compiles
 * it, putting in the end or while source that the caller passes for a pattern with
 * back-references. A raw rule gets a single Rule, so the context its includes resolve in is fixed
 * once, by the first walk to reach it; assign_contexts therefore has to run before rule_for.
 * Rules, contexts and captures are linked by plain pointers, so their storage must not move them.
 */
#include "highlight/grammar.hpp"

#include <algorithm>

#include "highlight/grammar_library.hpp"
#include "highlight/regex_source.hpp"

namespace sorvel::highlight {
namespace {

// Past this depth is_void gives up and counts the rule as resolvable, which also ends include
// cycles.
constexpr int kMaxVoidDepth = 32;
// Bounds the recursion of assign_contexts; a rule deeper than this gets no recorded context and
// takes the one passed to rule_for.
constexpr int kMaxAssignDepth = 4000;
// Distinct end or while sources whose scanners one rule holds before its map is emptied.
constexpr std::size_t kMaxEndVariants = 64;

ScopeTemplate scope_template(std::string_view text) {
  return {text, scope_has_captures(text)};
}

// Searches from the innermost repository outwards, so a nested entry hides one of the same name
// further out. Returns nullptr when no context in the chain has the name.
const RawRule* find_in(const RuleContext& context, std::string_view name) {
  const std::string key(name);
  for (const RuleContext* c = &context; c; c = c->parent) {
    if (!c->repository) continue;
    if (auto it = c->repository->find(key); it != c->repository->end()) return it->second;
  }
  return nullptr;
}

// The patterns of a rule as written; a rule that only names an include stands for that one
// include. The list may hold `raw` itself, so the pointer must outlive it.
std::span<const RawRule* const> written_patterns(const RawRule* const& raw) {
  // The order of these tests matters: a match rule has no patterns, a written list wins over an
  // include on the same rule, and an include beside a begin is ignored.
  if (raw->has_match) return {};
  if (raw->has_patterns) return raw->patterns();
  if (!raw->has_begin && raw->has_include) return {&raw, 1};
  return {};
}

}  // namespace

Grammar::Grammar(GrammarLibrary& library, const RawGrammar& root) : library_(library), root_(root) {
  rules_.emplace_back();  // ids start at 1
  // The address of this element goes into the map below and into the parent link of overlays, so
  // contexts_ has to keep its elements in place as it grows.
  RuleContext& top = contexts_.emplace_back(RuleContext{&root, root.repository, nullptr});
  top_contexts_.emplace(root.scope_name, &top);
  // Must come before the root rule is made, since rule_for reads the contexts recorded here.
  assign_contexts(*root.self, top, 0);
  root_rule_ = &rule_for(*root.self, top);
}

PatternCache& Grammar::patterns() {
  return library_.patterns();
}

// Without `load`, an unknown scope gives nullptr and nothing is stored, so a later call may still
// read it. With `load`, a failure is stored as nullptr too, and the library is not asked again for
// that scope.
const RuleContext* Grammar::top_context(std::string_view scope, bool load) {
  if (auto it = top_contexts_.find(std::string(scope)); it != top_contexts_.end()) return it->second;
  if (!load) return nullptr;
  const RawGrammar* raw = library_.raw_grammar(scope);
  const RuleContext* context =
      raw ? &contexts_.emplace_back(RuleContext{raw, raw->repository, nullptr}) : nullptr;
  top_contexts_.emplace(std::string(scope), context);
  return context;
}

// Keyed by the raw rule alone: the parent is the context of the first call, and later calls get
// that same overlay whatever context they pass.
const RuleContext& Grammar::overlay_context(const RawRule& raw, const RuleContext& context) {
  auto [it, inserted] = overlay_contexts_.try_emplace(&raw);
  if (inserted) it->second = &contexts_.emplace_back(RuleContext{context.grammar, raw.repository, &context});
  return *it->second;
}

void Grammar::assign_contexts(const RawRule& raw, const RuleContext& context, int depth) {
  // In a grammar without nested repositories every rule resolves its includes in the one
  // repository, in the context its grammar has: there is nothing to walk for.
  if (!raw.tables->nested_repositories) return;
  // A rule seen before stops the walk, which ends include cycles and lets the first context win.
  // The depth is tested first, so a rule past the limit is not recorded.
  if (depth > kMaxAssignDepth || !first_context_.try_emplace(&raw, &context).second) return;
  auto captures = [&](const RawRule::Captures& list) {
    // Captures without patterns never become rules, so they need no context.
    for (const auto& [number, capture] : raw.items(list))
      if (capture->has_patterns) assign_contexts(*capture, context, depth + 1);
  };
  if (raw.has_match) {
    captures(raw.captures());
    return;
  }
  // A repository on a rule without a begin covers that rule's patterns; captures, and the patterns
  // of begin rules, stay in the outer context.
  const RuleContext* inner = &context;
  if (!raw.has_begin) {
    if (raw.repository) inner = &overlay_context(raw, context);
  } else {
    // The test is whether the list was written, not whether it has entries: an empty begin list
    // still keeps the shared captures from being used.
    captures(raw.begin_captures().present ? raw.begin_captures() : raw.captures());
    if (raw.has_while)
      captures(raw.while_captures().present ? raw.while_captures() : raw.captures());
    else
      captures(raw.end_captures().present ? raw.end_captures() : raw.captures());
  }
  const RawRule* const self = &raw;
  for (const RawRule* p : written_patterns(self)) {
    if (!p->has_include) {
      assign_contexts(*p, *inner, depth + 1);
      continue;
    }
    // Other grammars are walked when the text first reaches them.
    const std::string_view include = p->include();
    if (!include.starts_with('#') && !include.starts_with('$')) continue;
    Target target = resolve_include(include, *inner, false);
    if (target.raw) assign_contexts(*target.raw, *target.context, depth + 1);
  }
}

Rule& Grammar::rule_for(const RawRule& raw, const RuleContext& requested) {
  if (auto it = rule_by_raw_.find(&raw); it != rule_by_raw_.end()) return *it->second;
  auto first = first_context_.find(&raw);
  // The recorded context wins over the requested one, so the result does not depend on which
  // include asks for the rule first.
  const RuleContext& context = first != first_context_.end() ? *first->second : requested;
  auto owned = std::make_unique<Rule>();
  Rule& rule = *owned;
  // Taken before the push, so the id is the rule's index in rules_: the first rule gets 1, after
  // the empty slot 0.
  rule.id = static_cast<int>(rules_.size());
  rule.raw = &raw;
  rule.context = &context;
  rules_.push_back(std::move(owned));
  rule_by_raw_.emplace(&raw, &rule);

  rule.name = scope_template(raw.name());
  if (raw.has_match) {
    rule.kind = RuleKind::match;
    rule.match = pattern(raw, RawRule::kMatch);
    return rule;
  }
  rule.content_name = scope_template(raw.content_name());
  if (!raw.has_begin) {
    rule.kind = RuleKind::include_only;
    // resolved_patterns looks names up through rule.context, so the rule's own repository has to
    // be put in front here.
    if (raw.repository) rule.context = &overlay_context(raw, context);
    return rule;
  }
  rule.match = pattern(raw, RawRule::kBegin);
  if (raw.has_while) {
    rule.kind = RuleKind::begin_while;
    rule.end = pattern(raw, RawRule::kWhile);
  } else {
    rule.kind = RuleKind::begin_end;
    rule.end = pattern(raw, RawRule::kEnd);
    rule.apply_end_pattern_last = raw.apply_end_pattern_last;
  }
  return rule;
}

// Built on first use and not in rule_for, because making capture rules calls rule_for again. For a
// begin/while rule, `of_end` holds the while captures.
const RuleCaptures& Grammar::captures(Rule& rule) {
  if (rule.captures) return *rule.captures;
  rule.captures = std::make_unique<RuleCaptures>();
  const RawRule& raw = *rule.raw;
  const RuleContext& context = *rule.context;
  auto either = [&](const RawRule::Captures& own) -> const RawRule::Captures& {
    return own.present ? own : raw.captures();
  };
  switch (rule.kind) {
    case RuleKind::match:
      rule.captures->of_match = capture_rules(raw, raw.captures(), context);
      break;
    case RuleKind::begin_end:
      rule.captures->of_match = capture_rules(raw, either(raw.begin_captures()), context);
      rule.captures->of_end = capture_rules(raw, either(raw.end_captures()), context);
      break;
    case RuleKind::begin_while:
      rule.captures->of_match = capture_rules(raw, either(raw.begin_captures()), context);
      rule.captures->of_end = capture_rules(raw, either(raw.while_captures()), context);
      break;
    case RuleKind::include_only:
      break;
  }
  return *rule.captures;
}

std::vector<const CaptureRule*> Grammar::capture_rules(const RawRule& owner,
                                                       const RawRule::Captures& captures,
                                                       const RuleContext& context) {
  std::vector<const CaptureRule*> out;
  if (!captures.present) return out;
  int highest = 0;
  for (const auto& [number, raw] : owner.items(captures)) highest = std::max(highest, number);
  // Indexed by group number, with nullptr for groups that have no entry: captures 1 and 3 give
  // four slots, of which 0 and 2 are null.
  out.assign(static_cast<std::size_t>(highest) + 1, nullptr);
  for (const auto& [number, raw] : owner.items(captures)) {
    // Earlier pointers are already in `out` while this list grows, so its elements must not move.
    CaptureRule& capture = capture_rules_.emplace_back();
    capture.name = scope_template(raw->name());
    capture.content_name = scope_template(raw->content_name());
    // Patterns inside a capture re-tokenize the captured text with the capture as an include-only rule.
    if (raw->has_patterns) capture.retokenize = &rule_for(*raw, context);
    out[static_cast<std::size_t>(number)] = &capture;
  }
  return out;
}

// Takes five forms: "$base", "$self", "#name", "scope" and "scope#name". The raw rule in the
// result is nullptr when the name or the scope is not found; the caller has to check it.
Grammar::Target Grammar::resolve_include(std::string_view include, const RuleContext& context, bool load) {
  if (include == "$base") return {root_.self, &context};
  if (include == "$self") return {context.grammar->self, &context};
  std::size_t sharp = include.find('#');
  if (sharp == 0) return {find_in(context, include.substr(1)), &context};
  // Without a '#', `sharp` is npos and this takes the whole text; for "a.b#c" it takes "a.b".
  std::string_view scope = include.substr(0, sharp);
  const RuleContext* other = top_context(scope, load);
  if (!other) return {};
  if (sharp == std::string::npos) return {other->grammar->self, other};
  return {find_in(*other, include.substr(sharp + 1)), other};
}

// A rule whose patterns all fail to resolve is dropped from the pattern list that names it.
// Other grammars are not read for this: a known scope counts as resolvable.
bool Grammar::is_void(const RawRule& raw, const RuleContext& context, int depth) {
  if (raw.has_match || depth > kMaxVoidDepth) return false;
  // A temporary on the stack is enough, as the lookups below keep no pointer to it. Using
  // overlay_context here would fix the rule's parent context during a mere test.
  RuleContext inner{context.grammar, raw.repository, &context};
  const RuleContext* scope = !raw.has_begin && raw.repository ? &inner : &context;
  const RawRule* const self = &raw;
  const std::span<const RawRule* const> list = written_patterns(self);
  // Having no patterns at all is not the same as having none that resolve: a begin/end rule
  // without patterns stays, while one whose every include is missing is dropped.
  if (list.empty()) return false;
  for (const RawRule* p : list) {
    if (!p->has_include || (p == &raw && !raw.has_include)) {
      if (!is_void(*p, *scope, depth + 1)) return false;
      continue;
    }
    const std::string_view include = p->include();
    if (include == "$base" || include == "$self") return false;
    std::size_t sharp = include.find('#');
    if (sharp != 0) {
      // The name after the '#' is not checked here; if it turns out to be missing,
      // resolved_patterns drops the entry when its target comes back null.
      if (library_.knows_scope(include.substr(0, sharp))) return false;
      continue;
    }
    const RawRule* target = find_in(*scope, include.substr(1));
    if (target && !is_void(*target, *scope, depth + 1)) return false;
  }
  return true;
}

const std::vector<Rule*>& Grammar::resolved_patterns(Rule& rule) {
  if (rule.patterns_resolved) return rule.patterns;
  rule.patterns_resolved = true;
  for (const RawRule* p : written_patterns(rule.raw)) {
    // This is where the grammars of other scopes are read, once a rule that includes them is
    // scanned.
    Target target =
        p->has_include ? resolve_include(p->include(), *rule.context, true) : Target{p, rule.context};
    if (!target.raw || is_void(*target.raw, *target.context, 0)) continue;
    // Has to precede rule_for, which fixes the context for good; a grammar just loaded gets its
    // first walk here.
    assign_contexts(*target.raw, *target.context, 0);
    rule.patterns.push_back(&rule_for(*target.raw, *target.context));
  }
  return rule.patterns;
}

// A packed text brings its prefilter, forms and back-reference flag with it. Other text is first
// rewritten where needed; no result from the rewrite means the text is used as written.
RulePattern Grammar::pattern(const RawRule& raw, RawRule::Text which) {
  const std::string_view written = raw.text(which);
  const std::uint32_t text = raw.texts[which];
  // The library keeps its grammars' texts as long as their patterns: those need no copy.
  if (const RawGrammarTables::PackedPattern* packed = raw.tables->packed_pattern(text)) {
    CompiledPattern* compiled =
        patterns().get_lasting(raw.tables->texts[packed->source],
                               {raw.tables->packed_prefilter(text), raw.tables->packed_forms(text)});
    return {compiled, packed->back_references};
  }
  const std::optional<std::string> rewritten = rewritten_regex_source(written);
  // The rewritten string dies with this call, so it goes through get, while get_lasting is for
  // text that outlives the pattern.
  CompiledPattern* compiled = rewritten ? patterns().get(*rewritten) : patterns().get_lasting(written);
  return {compiled, has_back_references(source_of(*compiled))};
}

// Replaces include-only rules by their contents in place, keeping the order: A, {B, C}, D becomes
// A, B, C, D. Order decides which pattern wins at the same position.
void Grammar::collect(Rule& rule, std::vector<std::pair<CompiledPattern*, int>>& out) {
  // A cycle of include-only rules would never end; each rule is entered once per path.
  rule.resolving = true;
  for (Rule* p : resolved_patterns(rule)) {
    switch (p->kind) {
      case RuleKind::match:
      case RuleKind::begin_end:
      case RuleKind::begin_while:
        out.emplace_back(p->match.compiled, p->id);
        break;
      case RuleKind::include_only:
        if (!p->resolving) collect(*p, out);
        break;
    }
  }
  // Cleared on the way out, so the same include-only rule can be expanded again on another branch;
  // compile drops the repeats.
  rule.resolving = false;
}

void Grammar::build_scan_list(Rule& rule) {
  if (rule.collected) return;
  rule.collected = true;
  collect(rule, rule.scan_list);
  // The end pattern goes first, to win over inner patterns matching at the same place, or last if
  // the rule asks for that. A while pattern is not listed, as while_scanner runs it apart.
  if (rule.kind == RuleKind::begin_end) {
    if (rule.apply_end_pattern_last)
      rule.scan_list.emplace_back(rule.end.compiled, kEndRuleId);
    else
      rule.scan_list.emplace(rule.scan_list.begin(), rule.end.compiled, kEndRuleId);
  }
}

std::unique_ptr<RuleScanner> Grammar::compile(
    const std::vector<std::pair<CompiledPattern*, int>>& list, const std::string* replaced_source,
    std::size_t replaced_index) {
  std::vector<CompiledPattern*> compiled;
  std::vector<int> ids;
  compiled.reserve(list.size());
  ids.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // `replaced_index` counts in `list`, not in the shorter list being built.
    CompiledPattern* pattern =
        replaced_source && i == replaced_index ? patterns().get(*replaced_source) : list[i].first;
    // A pattern listed again can never win: the earlier copy matches at the same place first.
    if (std::ranges::find(compiled, pattern) != compiled.end()) continue;
    compiled.push_back(pattern);
    // Kept in step with `compiled`, so a pattern's index in the scanner finds its rule: P for rule
    // 4, Q for 5 and P for 7 leave P, Q with ids 4, 5.
    ids.push_back(list[i].second);
  }
  return std::unique_ptr<RuleScanner>(new RuleScanner{Scanner(std::move(compiled)), std::move(ids)});
}

const RuleScanner& Grammar::cached_scanner(
    Rule& rule, std::unique_ptr<RuleScanner>& fixed,
    const std::vector<std::pair<CompiledPattern*, int>>& list, const std::string* resolved,
    std::size_t resolved_index) {
  std::unique_ptr<RuleScanner>* slot = &fixed;
  if (resolved) {
    // Back-references make a pattern per begin match; keep the recent ones.
    if (!rule.scanners_by_end)
      rule.scanners_by_end = std::make_unique<decltype(rule.scanners_by_end)::element_type>();
    auto& by_end = *rule.scanners_by_end;
    // A source already in the map never triggers this; the 65th distinct one empties the map and
    // then becomes its only entry. References returned for earlier sources end here, so callers
    // must not hold them across calls.
    if (by_end.size() >= kMaxEndVariants && !by_end.contains(*resolved)) by_end.clear();
    slot = &by_end[*resolved];
  }
  if (!*slot) *slot = compile(list, resolved, resolved_index);
  return **slot;
}

const RuleScanner& Grammar::scanner(Rule& rule, const std::string* end_source) {
  build_scan_list(rule);
  const bool own_end = rule.kind == RuleKind::begin_end && rule.end.has_back_references && end_source;
  // Must follow build_scan_list, which places the end pattern: with three entries it is at 2 when
  // applied last, otherwise at 0. A rule with the flag set has at least its end pattern listed, so
  // the subtraction cannot wrap.
  const std::size_t end_index = rule.apply_end_pattern_last ? rule.scan_list.size() - 1 : 0;
  return cached_scanner(rule, rule.scanner, rule.scan_list, own_end ? end_source : nullptr, end_index);
}

const RuleScanner& Grammar::while_scanner(Rule& rule, const std::string* while_source) {
  // The map of resolved sources is shared with scanner, but that one uses it for begin/end rules
  // alone, so end and while sources do not mix.
  const bool own_while = rule.end.has_back_references && while_source;
  const std::vector<std::pair<CompiledPattern*, int>> list{{rule.end.compiled, kWhileRuleId}};
  return cached_scanner(rule, rule.while_scanner, list, own_while ? while_source : nullptr, 0);
}

const std::vector<Injection>& Grammar::injections() {
  if (injections_collected_) return injections_;
  injections_collected_ = true;
  // The constructor stored this entry, so the lookup cannot fail.
  const RuleContext& top = *top_contexts_.at(root_.scope_name);
  auto add = [&](std::string_view selector, const Rule& rule) {
    // One selector may give several alternatives; each becomes an injection with its own priority,
    // all pointing to the same rule.
    for (auto& alternative : parse_scope_selector(selector))
      injections_.push_back({std::move(alternative.matcher), &rule, alternative.priority});
  };
  for (const auto& [selector, raw] : root_.injections) {
    assign_contexts(*raw, top, 0);
    add(selector, rule_for(*raw, top));
  }
  for (const SyntaxEntry* entry : library_.registry().injections_for(root_.scope_name)) {
    const RuleContext* context = top_context(entry->scope, true);
    // A grammar that cannot be read, or has no selector to say where it applies, adds nothing.
    if (!context || context->grammar->injection_selector.empty()) continue;
    assign_contexts(*context->grammar->self, *context, 0);
    add(context->grammar->injection_selector, rule_for(*context->grammar->self, *context));
  }
  // Ascending by priority. The sort is stable, so on a tie the root grammar's own injections stay
  // ahead of those from other grammars.
  std::ranges::stable_sort(injections_, {}, &Injection::priority);
  return injections_;
}

}  // namespace sorvel::highlight
