// Replaying lines seen before in the same state: the tokens and the next state are kept relative
// to the state the line started in (the scopes and rules below it are referred to by depth), and
// rebuilt on top of the current state.
#include <algorithm>
#include <utility>
#include <vector>

#include "highlight/tokenizer.hpp"
#include "highlight/tokenizer_state.hpp"

namespace sorvel::highlight {
namespace {

constexpr std::size_t kMaxRememberedLine = 400;
constexpr std::size_t kMaxRememberedLines = 8192;
// A hash table entry's own memory beside its key and value, about.
constexpr std::size_t kEntryOverhead = 32;

// A node older than the line is referred to by its depth, a node the line made by its index in
// the memo, recorded after its parent. A line makes few nodes: a list finds them fastest.
template <typename Node, typename Record>
int node_ref(const Node* node, std::uint64_t first_serial, std::vector<std::pair<const Node*, int>>& known,
             const Record& record) {
  if (!node) return kNone;
  if (node->serial < first_serial) return -node->depth;
  if (auto found = std::ranges::find(known, node, &std::pair<const Node*, int>::first); found != known.end())
    return found->second;
  const int parent = node_ref(node->parent, first_serial, known, record);
  const int ref = record(node, parent);
  known.emplace_back(node, ref);
  return ref;
}

template <typename T>
void append_raw(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

// The line, then everything of the state that tokenizing reads: whether the line begins the text,
// rules, resolved end patterns, where each rule's scopes sit, and the names of all scopes. Names and end patterns live as long
// as the tokenizer, so their addresses stand for their contents.
std::string Tokenizer::memo_key(std::string_view line, bool first_line) const {
  if (line.size() > kMaxRememberedLine) return {};
  // Made at its full size at once: grown step by step, it was reallocated several times a line.
  constexpr std::size_t kPerState =
      sizeof(State::rule_id) + sizeof(State::begin_captured_eol) + sizeof(State::end_rule) + 2 * sizeof(int);
  constexpr std::size_t kPerScope = sizeof(const char*) + sizeof(std::size_t);
  const auto scopes = static_cast<std::size_t>(stack_->content_scopes ? stack_->content_scopes->depth : 0);
  std::string key;
  key.reserve(line.size() + 1 + static_cast<std::size_t>(stack_->depth) * kPerState + scopes * kPerScope);
  key += line;
  key.push_back(first_line ? '\1' : '\0');
  for (const State* s = stack_; s; s = s->parent) {
    append_raw(key, s->rule_id);
    append_raw(key, s->begin_captured_eol);
    append_raw(key, s->end_rule);
    append_raw(key, s->name_scopes ? s->name_scopes->depth : 0);
    append_raw(key, s->content_scopes ? s->content_scopes->depth : 0);
  }
  for (const ScopeNode* n = stack_->content_scopes; n; n = n->parent) {
    append_raw(key, n->scope.data());
    append_raw(key, n->scope.size());
  }
  return key;
}

bool Tokenizer::replay_line(const std::string& key, std::vector<LineToken>& tokens) {
  if (key.empty()) return false;
  auto it = memo_.find(key);
  if (it == memo_.end()) return false;
  const Memo& memo = it->second;

  const int scope_depth = stack_->content_scopes ? stack_->content_scopes->depth : 0;
  std::vector<const ScopeNode*> base_scopes(static_cast<std::size_t>(scope_depth) + 1);
  for (const ScopeNode* n = stack_->content_scopes; n; n = n->parent) base_scopes[n->depth] = n;
  std::vector<State*> base_states(static_cast<std::size_t>(stack_->depth) + 1);
  for (State* s = stack_; s; s = s->parent) base_states[s->depth] = s;

  std::vector<const ScopeNode*> made_scopes;
  made_scopes.reserve(memo.scopes.size());
  auto scope = [&](int ref) -> const ScopeNode* {
    if (ref == kNone) return nullptr;
    return ref < 0 ? base_scopes[-ref] : made_scopes[ref];
  };
  for (const auto& s : memo.scopes) made_scopes.push_back(push_scope(scope(s.parent), s.scope));

  std::vector<State*> made_states;
  made_states.reserve(memo.states.size());
  auto state = [&](int ref) -> State* {
    if (ref == kNone) return nullptr;
    return ref < 0 ? base_states[-ref] : made_states[ref];
  };
  for (const auto& s : memo.states)
    made_states.push_back(push_state(state(s.parent), s.rule_id, s.enter_pos, s.anchor_pos,
                                     s.begin_captured_eol, s.end_rule, scope(s.name_scopes),
                                     scope(s.content_scopes)));

  tokens.clear();
  for (const auto& [end, ref] : memo.tokens) tokens.push_back({end, scope(ref)});
  stack_ = state(memo.next_state);
  return true;
}

void Tokenizer::remember_line(std::string key, const std::vector<LineToken>& tokens,
                              std::uint64_t first_scope, std::uint64_t first_state) {
  if (memo_.size() >= kMaxRememberedLines) return;
  Memo memo;
  std::vector<std::pair<const ScopeNode*, int>> scope_refs;
  auto scope_ref = [&](const ScopeNode* n) {
    return node_ref(n, first_scope, scope_refs, [&](const ScopeNode* made, int parent) {
      memo.scopes.push_back({parent, made->scope});
      return static_cast<int>(memo.scopes.size()) - 1;
    });
  };
  std::vector<std::pair<const State*, int>> state_refs;
  auto state_ref = [&](const State* s) {
    return node_ref(s, first_state, state_refs, [&](const State* made, int parent) {
      memo.states.push_back({parent, made->rule_id, made->enter_pos, made->anchor_pos,
                             made->begin_captured_eol, made->end_rule, scope_ref(made->name_scopes),
                             scope_ref(made->content_scopes)});
      return static_cast<int>(memo.states.size()) - 1;
    });
  };
  for (const LineToken& token : tokens) memo.tokens.emplace_back(token.end, scope_ref(token.scopes));
  memo.next_state = state_ref(stack_);
  remembered_bytes_ += key.capacity() + sizeof(Memo) + memo.scopes.capacity() * sizeof(Memo::NewScope) +
                       memo.states.capacity() * sizeof(Memo::NewState) +
                       memo.tokens.capacity() * sizeof(memo.tokens[0]) + kEntryOverhead;
  memo_.emplace(std::move(key), std::move(memo));
}

}  // namespace sorvel::highlight
