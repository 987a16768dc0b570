/*
 * Splits text, one line at a time, into tokens that pair an end offset with a chain of scopes. The
 * stack of entered rules is carried from line to line, so after start_text the lines must come in
 * order. Within a line, tokenize_string repeatedly takes the best match of the current rule and
 * the injections, emits tokens, and pushes or pops states; captures may call it again on part of
 * the line. States and scopes are nodes linked to their parents, and a change of scopes or end
 * pattern makes a new node.
 */
#include "highlight/tokenizer.hpp"

#include "highlight/regex_source.hpp"
#include "highlight/tokenizer_state.hpp"

#include <algorithm>

namespace sorvel::highlight {

namespace {

// Looks through the states entered at the same position as `stack`'s newest one for a state with
// the rule of `other`. Older positions end the walk, since text was consumed in between.
bool same_rule_entered(const auto* stack, const auto* other) {
  for (const auto* el = stack; el && el->enter_pos == other->enter_pos; el = el->parent)
    if (el->rule_id == other->rule_id) return true;
  return false;
}

}  // namespace

Tokenizer::Tokenizer(Grammar& grammar, std::chrono::milliseconds line_budget)
    : grammar_(grammar), line_budget_(line_budget) {}

Tokenizer::~Tokenizer() = default;

void Tokenizer::start_text() {
  // A null stack makes the next tokenize_line treat its line as the first and build the root state
  // anew.
  stack_ = nullptr;
  // The memo refers to nodes by depth and serial, never by address: the nodes can go.
  states_.clear();
  // The cached name lists are keyed by node address, so they must go together with the nodes: a
  // new node at an old address would otherwise get the wrong names.
  scopes_.clear();
  scope_names_.clear();
}

// On failure `stack_` stays as it was before the scan, and `tokens` may hold the part of the line
// done so far.
std::expected<void, TokenizeError> Tokenizer::tokenize_line(std::string_view line,
                                                            std::vector<LineToken>& tokens) {
  tokens.clear();
  last_end_ = 0;
  deadline_ = std::chrono::steady_clock::now() + line_budget_;
  bool first_line = false;
  if (!stack_) {
    first_line = true;
    const ScopeNode* root = push_scopes(nullptr, grammar_.root_rule().name, {}, {});
    stack_ = push_state(nullptr, grammar_.root_rule().id, -1, -1, false, nullptr, root, root);
  } else {
    // Positions belong to one line. Left over from the line before, an enter position of 0 would
    // look like a rule entered at the start of this one and trip the checks for matches that do
    // not advance.
    for (State* s = stack_; s; s = s->parent) s->enter_pos = s->anchor_pos = -1;
  }
  std::string key = memo_key(line, first_line);
  if (replay_line(key, tokens)) return {};
  // Taken after the root nodes exist and before the scan, so serials from here on belong to nodes
  // this line creates.
  const std::uint64_t first_scope = scope_serial_;
  const std::uint64_t first_state = state_serial_;
  ScanText text{line, grammar_.patterns().next_text_id(),
                std::ranges::all_of(line, [](char c) { return static_cast<unsigned char>(c) < 0x80; })};
  Scan scan{text, tokens};
  auto next = tokenize_string(scan, first_line, 0, stack_, true);
  if (!next) return std::unexpected(next.error());
  stack_ = *next;
  if (!key.empty()) remember_line(std::move(key), tokens, first_scope, first_state);
  return {};
}

// The test comes true on every 16th call, so a scan can overrun its deadline by several steps
// before it is noticed.
std::expected<void, TokenizeError> Tokenizer::check_deadline() {
  // The clock is read every few steps only; a step is one scan of the line.
  if ((++steps_ & 15u) == 0 && std::chrono::steady_clock::now() > deadline_)
    return std::unexpected(TokenizeError::budget_exhausted);
  return {};
}

// Tokens carry only their end; the start is the end of the one before. Requests that reach no
// further than `last_end_` are dropped, which lets callers ask freely for empty stretches and
// keeps the ends increasing, also across nested calls for captures.
void Tokenizer::produce(Scan& scan, const ScopeNode* scopes, int end) {
  if (last_end_ >= end) return;
  scan.tokens.push_back({end, scopes});
  last_end_ = end;
}

// Returns the stack in force at the end of the text. `pos` moves only forwards, and the branches
// that could repeat an empty match finish the line instead. While conditions are checked for a
// whole line, not for the text of a capture.
std::expected<Tokenizer::State*, TokenizeError> Tokenizer::tokenize_string(Scan& scan, bool first_line,
                                                                           int pos, State* stack,
                                                                           bool check_while) {
  const std::string_view line = scan.text.text;
  const int length = static_cast<int>(line.size());
  int anchor = -1;
  if (check_while) {
    if (auto ok = check_while_conditions(scan, first_line, pos, stack, anchor); !ok)
      return std::unexpected(ok.error());
  }
  for (;;) {
    if (auto ok = check_deadline(); !ok) return std::unexpected(ok.error());
    auto found = match_rule_or_injections(scan.text, first_line, pos, stack, anchor);
    if (!found) return std::unexpected(found.error());
    // Nothing more matches, so the rest of the line belongs to the current rule.
    if (!*found) {
      produce(scan, stack->content_scopes, length);
      return stack;
    }
    const Match& m = **found;
    const CaptureSpan whole = m.captures[0];
    const bool advanced = whole.end > pos;

    if (m.rule_id == kEndRuleId) {
      Rule& popped_rule = grammar_.rule(stack->rule_id);
      produce(scan, stack->content_scopes, whole.start);
      // The end match lies outside the content name, so the state falls back to the scopes of the
      // rule's own name before the captures and the end token are emitted.
      stack = with_content_scopes(stack, stack->name_scopes);
      if (auto ok = handle_captures(scan, first_line, stack, grammar_.captures(popped_rule).of_end, m.captures); !ok)
        return std::unexpected(ok.error());
      produce(scan, stack->content_scopes, whole.end);
      State* popped = stack;
      stack = stack->parent;
      // The anchor that was in force when the rule was entered comes back with the outer rule.
      anchor = popped->anchor_pos;
      if (!advanced && popped->enter_pos == pos) {
        // Pushed and popped without advancing: stay in the rule for the rest of the line.
        stack = popped;
        produce(scan, stack->content_scopes, length);
        return stack;
      }
    } else {
      Rule& rule = grammar_.rule(m.rule_id);
      produce(scan, stack->content_scopes, whole.start);
      State* before_push = stack;
      // The scopes are taken from the state being left, so the text before the match, emitted just
      // above, does not get the new name.
      const ScopeNode* name_scopes = push_scopes(stack->content_scopes, rule.name, line, m.captures);
      // Stores the present anchor for the later pop, and whether the match ran to the end of the
      // line, which check_while_conditions needs on the next one.
      stack =
          push_state(stack, m.rule_id, pos, anchor, whole.end == length, nullptr, name_scopes, name_scopes);

      if (rule.kind == RuleKind::begin_end || rule.kind == RuleKind::begin_while) {
        if (auto ok = handle_captures(scan, first_line, stack, grammar_.captures(rule).of_match, m.captures); !ok)
          return std::unexpected(ok.error());
        produce(scan, stack->content_scopes, whole.end);
        anchor = whole.end;
        // Only now, with the begin match emitted, does the content name apply to what follows.
        stack = with_content_scopes(stack, push_scopes(name_scopes, rule.content_name, line, m.captures));
        // The end pattern depends on what this begin matched: for an end of "^\1$" and a capture 1
        // of "EOT", this state looks for "^EOT$". The text is kept in `strings_` because the state
        // holds a pointer to it.
        if (rule.end.has_back_references)
          stack = with_end_rule(
              stack, &*strings_.insert(resolve_back_references(source_of(*rule.end.compiled), line, m.captures)).first);
        // Two rules may enter each other at one position without consuming anything, so the states
        // entered there are all compared, not just the parent.
        if (!advanced && same_rule_entered(before_push, stack)) {
          // The same rule again without advancing would loop forever.
          stack = stack->parent;
          produce(scan, stack->content_scopes, length);
          return stack;
        }
      } else {
        if (auto ok = handle_captures(scan, first_line, stack, grammar_.captures(rule).of_match, m.captures); !ok)
          return std::unexpected(ok.error());
        produce(scan, stack->content_scopes, whole.end);
        stack = stack->parent;
        // The matched rule is already popped here; one more state goes as well, unless it is the
        // root.
        if (!advanced) {
          // An empty match neither advances nor changes the stack: give up on the rest of the line.
          if (stack->parent) stack = stack->parent;
          produce(scan, stack->content_scopes, length);
          return stack;
        }
      }
    }
    // Once text is consumed, later scans no longer count as being at the start of the first line.
    if (whole.end > pos) {
      pos = whole.end;
      first_line = false;
    }
  }
}

// Tests the while pattern of each open begin/while rule at the start of a line. `pos`,
// `first_line`, `stack` and `anchor` are changed in place, so the caller goes on after the text
// that the conditions consumed.
std::expected<void, TokenizeError> Tokenizer::check_while_conditions(Scan& scan, bool& first_line, int& pos,
                                                                     State*& stack, int& anchor) {
  // A begin match that took the whole end of its line has its end position at the start of this
  // one.
  anchor = stack->begin_captured_eol ? 0 : -1;
  std::vector<State*> while_states;
  for (State* node = stack; node; node = node->parent)
    if (grammar_.rule(node->rule_id).kind == RuleKind::begin_while) while_states.push_back(node);
  // Outermost first.
  for (auto it = while_states.rbegin(); it != while_states.rend(); ++it) {
    State* node = *it;
    Rule& rule = grammar_.rule(node->rule_id);
    auto found = run_scanner(grammar_.while_scanner(rule, node->end_rule), scan.text, pos,
                             {first_line, pos == anchor});
    if (!found) return std::unexpected(found.error());
    if (!*found || (*found)->rule_id != kWhileRuleId) {
      // A failed condition closes its rule along with all that was opened inside it, so the inner
      // conditions need no test.
      stack = node->parent;
      break;
    }
    const auto& captures = (*found)->captures;
    produce(scan, node->content_scopes, captures[0].start);
    if (auto ok = handle_captures(scan, first_line, node, grammar_.captures(rule).of_end, captures); !ok)
      return std::unexpected(ok.error());
    produce(scan, node->content_scopes, captures[0].end);
    // The next condition, and then the line itself, start from where this one ended.
    anchor = captures[0].end;
    if (captures[0].end > pos) {
      pos = captures[0].end;
      first_line = false;
    }
  }
  return {};
}

// An empty optional means no match, an error that the scan failed. The two kinds of error must
// stay apart: render_block gives up on an engine error but finishes as plain text when a budget
// runs out.
std::expected<std::optional<Tokenizer::Match>, TokenizeError> Tokenizer::run_scanner(
    const RuleScanner& scanner, const ScanText& text, int pos, ScanAnchors anchors) {
  auto found = scanner.scanner.find_next(text, pos, anchors);
  if (!found)
    return std::unexpected(found.error() == ScanFailure::budget_exhausted ? TokenizeError::budget_exhausted
                                                                          : TokenizeError::engine_error);
  if (!*found) return std::nullopt;
  // The scanner reports the index of a pattern, which `rule_ids` turns into a rule or into the
  // special ids for end and while.
  return Match{scanner.rule_ids[static_cast<std::size_t>((*found)->pattern)],
               std::move((*found)->captures)};
}

// The leftmost match wins. If the current rule matches at 5 and an injection at 3, the injection
// is taken; if both match at 5, it is taken only when its priority is -1, the "L:" of a selector.
std::expected<std::optional<Tokenizer::Match>, TokenizeError> Tokenizer::match_rule_or_injections(
    const ScanText& text, bool first_line, int pos, const State* stack, int anchor) {
  Rule& rule = grammar_.rule(stack->rule_id);
  const ScanAnchors anchors{first_line, pos == anchor};
  auto best = run_scanner(grammar_.scanner(rule, stack->end_rule), text, pos, anchors);
  if (!best) return best;
  const auto& injections = grammar_.injections();
  if (injections.empty()) return best;

  std::optional<Match> injected;
  // Larger than any start, so the first injection that matches is accepted.
  int injected_start = INT32_MAX;
  const auto& names = scope_names(stack->content_scopes);
  for (const Injection& injection : injections) {
    if (!injection.matcher->matches(names)) continue;
    Rule& injected_rule = grammar_.rule(injection.rule->id);
    // No end pattern is passed, as the injected rule is not on the stack and has no state of its
    // own.
    auto found = run_scanner(grammar_.scanner(injected_rule, nullptr), text, pos, anchors);
    if (!found) return found;
    if (!*found) continue;
    int start = (*found)->captures[0].start;
    // Injections are sorted by priority: an equal start found later does not win.
    if (start >= injected_start) continue;
    injected_start = start;
    injected = std::move(*found);
    injected->priority = injection.priority == -1;
    // No later injection can start before `pos`, and an equal start would not win.
    if (start == pos) break;
  }
  if (!injected) return best;
  if (!*best) return injected;
  int best_start = (*best)->captures[0].start;
  if (injected_start < best_start || (injected->priority && injected_start == best_start)) return injected;
  return best;
}

// Emits the tokens inside a match. `open` holds the named captures that enclose the current one,
// innermost last. If capture 0 spans 0 to 8 as A and capture 1 spans 0 to 3 as B, the result is a
// token to 3 with A and B, then one to 8 with A alone.
std::expected<void, TokenizeError> Tokenizer::handle_captures(Scan& scan, bool first_line, State* stack,
                                                              const std::vector<const CaptureRule*>& rules,
                                                              const std::vector<CaptureSpan>& captures) {
  if (rules.empty()) return {};
  const std::string_view line = scan.text.text;
  struct Open {
    const ScopeNode* scopes;
    int end;
  };
  std::vector<Open> open;
  const std::size_t count = std::min(rules.size(), captures.size());
  const int max_end = captures[0].end;
  for (std::size_t i = 0; i < count; ++i) {
    const CaptureRule* capture_rule = rules[i];
    if (!capture_rule) continue;
    const CaptureSpan capture = captures[i];
    if (capture.length() == 0) continue;
    if (capture.start > max_end) break;  // a capture beyond the match (look-ahead) is ignored
    // Captures that end before this one starts are finished first, innermost before outermost,
    // each filling up to its own end.
    while (!open.empty() && open.back().end <= capture.start) {
      produce(scan, open.back().scopes, open.back().end);
      open.pop_back();
    }
    if (!open.empty())
      produce(scan, open.back().scopes, capture.start);
    else
      produce(scan, stack->content_scopes, capture.start);

    // The capture's text is tokenized with the patterns of its own rule, in a temporary state on
    // top of the stack. The state that call returns is dropped, so nothing it opened outlives the
    // capture.
    if (capture_rule->retokenize) {
      const ScopeNode* name_scopes = push_scopes(stack->content_scopes, capture_rule->name, line, captures);
      const ScopeNode* content_scopes = push_scopes(name_scopes, capture_rule->content_name, line, captures);
      State* inner = push_state(stack, capture_rule->retokenize->id, capture.start, -1, false, nullptr,
                                name_scopes, content_scopes);
      // Cut at the end but not at the start, so offsets stay those of the full line and
      // look-behind still sees the text before the capture. The shorter text gets an id of its
      // own, as matches found in the full line need not hold in it.
      ScanText sub{line.substr(0, static_cast<std::size_t>(capture.end)), grammar_.patterns().next_text_id(),
                   scan.text.ascii};
      Scan sub_scan{sub, scan.tokens};
      if (auto ok = tokenize_string(sub_scan, first_line && capture.start == 0, capture.start, inner, false);
          !ok)
        return std::unexpected(ok.error());
      continue;
    }
    if (!capture_rule->name.text.empty()) {
      // A capture inside another named one nests in its scopes; otherwise it builds on those of
      // the state.
      const ScopeNode* base = open.empty() ? stack->content_scopes : open.back().scopes;
      const ScopeNode* pushed = push_scopes(base, capture_rule->name, line, captures);
      if (pushed != base) open.push_back({pushed, capture.end});
    }
  }
  while (!open.empty()) {
    produce(scan, open.back().scopes, open.back().end);
    open.pop_back();
  }
  return {};
}

const ScopeNode* Tokenizer::push_scopes(const ScopeNode* base, const ScopeTemplate& name,
                                        std::string_view line, const std::vector<CaptureSpan>& captures) {
  if (name.text.empty()) return base;
  std::string_view text = name.text;
  if (name.has_captures && !captures.empty()) {
    // Scope nodes hold only a view of their name, so a name made here must be stored where it
    // outlives this call.
    text = *strings_.insert(resolve_scope_captures(name.text, line, captures)).first;
    if (text.empty()) return base;
  }
  if (text.find(' ') == std::string_view::npos) return push_scope(base, text);
  const ScopeNode* result = base;
  // A name with spaces stands for several scopes: "a b" pushes a and then b inside it. The last
  // word is the one with no space after it.
  for (std::size_t start = 0;;) {
    std::size_t space = text.find(' ', start);
    result = push_scope(result, text.substr(start, space == std::string_view::npos ? space : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return result;
}

// Depth counts from 1 at the outermost scope, which SpanWriter relies on to place a node in its
// list. Nodes are linked by address, so the storage must not move them.
const ScopeNode* Tokenizer::push_scope(const ScopeNode* base, std::string_view scope) {
  return &scopes_.emplace_back(ScopeNode{base, scope, base ? base->depth + 1 : 1, scope_serial_++});
}

Tokenizer::State* Tokenizer::push_state(State* parent, int rule_id, int enter, int anchor, bool captured_eol,
                                        const std::string* end_rule, const ScopeNode* name_scopes,
                                        const ScopeNode* content_scopes) {
  return &states_.emplace_back(State{parent, rule_id, enter, anchor, captured_eol, end_rule, name_scopes,
                                     content_scopes, parent ? parent->depth + 1 : 1, state_serial_++});
}

// Replaces the top state by a copy with other scopes and the same parent; the original stays as it
// was for whoever still points to it. Unchanged scopes cost no new node.
Tokenizer::State* Tokenizer::with_content_scopes(State* state, const ScopeNode* scopes) {
  if (state->content_scopes == scopes) return state;
  return push_state(state->parent, state->rule_id, state->enter_pos, state->anchor_pos,
                    state->begin_captured_eol, state->end_rule, state->name_scopes, scopes);
}

// End patterns are compared by their text, not by address, to spare a node when nothing changes.
Tokenizer::State* Tokenizer::with_end_rule(State* state, const std::string* end_rule) {
  if (state->end_rule && end_rule && *state->end_rule == *end_rule) return state;
  return push_state(state->parent, state->rule_id, state->enter_pos, state->anchor_pos,
                    state->begin_captured_eol, end_rule, state->name_scopes, state->content_scopes);
}

// Collected from the innermost scope outwards and then reversed, because the matchers expect the
// outermost first. The list is kept per node, since injections ask for it at every step.
const std::vector<std::string_view>& Tokenizer::scope_names(const ScopeNode* scopes) {
  auto [it, inserted] = scope_names_.try_emplace(scopes);
  if (inserted) {
    for (const ScopeNode* s = scopes; s; s = s->parent) it->second.push_back(s->scope);
    std::ranges::reverse(it->second);
  }
  return it->second;
}

}  // namespace sorvel::highlight
