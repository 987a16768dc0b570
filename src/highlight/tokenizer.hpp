#pragma once
// Line-by-line tokenizing with a grammar. The state carried from line to line is the rule stack;
// each line yields tokens, each the end of a text range and the scope stack that covers it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "highlight/grammar.hpp"

namespace sorvel::highlight {

// One scope on a stack of scopes; stacks share their outer part, so a scope opened once stays the
// same node for every token it covers, across lines too.
struct ScopeNode {
  const ScopeNode* parent = nullptr;
  std::string_view scope;
  int depth = 1;
  std::uint64_t serial = 0;  // creation order within one tokenizer
};

struct LineToken {
  int end = 0;  // byte offset in the line; the token starts where the previous one ended
  const ScopeNode* scopes = nullptr;
};

enum class TokenizeError { budget_exhausted, engine_error };

class Tokenizer {
 public:
  explicit Tokenizer(Grammar& grammar,
                     std::chrono::milliseconds line_budget = std::chrono::milliseconds(1000));
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Tokenizes the next line, which must end with "\n". Tokens cover the whole line.
  std::expected<void, TokenizeError> tokenize_line(std::string_view line, std::vector<LineToken>& tokens);

  // The next line begins a new text. The lines remembered so far are still replayed: code blocks
  // of one document repeat many of their lines.
  void start_text();
  // About the memory the remembered lines hold.
  std::size_t remembered_bytes() const { return remembered_bytes_; }

 private:
  struct State;
  struct Memo;
  struct Match {
    int rule_id = 0;
    std::vector<CaptureSpan> captures;
    bool priority = false;  // an injection that wins a tie
  };
  struct Scan {
    const ScanText& text;
    std::vector<LineToken>& tokens;
  };

  std::expected<State*, TokenizeError> tokenize_string(Scan& scan, bool first_line, int pos, State* stack,
                                                       bool check_while);
  std::expected<void, TokenizeError> check_while_conditions(Scan& scan, bool& first_line, int& pos,
                                                            State*& stack, int& anchor);
  std::expected<std::optional<Match>, TokenizeError> match_rule_or_injections(const ScanText& text,
                                                                              bool first_line, int pos,
                                                                              const State* stack, int anchor);
  std::expected<std::optional<Match>, TokenizeError> run_scanner(const RuleScanner& scanner,
                                                                 const ScanText& text, int pos,
                                                                 ScanAnchors anchors);
  std::expected<void, TokenizeError> handle_captures(Scan& scan, bool first_line, State* stack,
                                                     const std::vector<const CaptureRule*>& rules,
                                                     const std::vector<CaptureSpan>& captures);
  void produce(Scan& scan, const ScopeNode* scopes, int end);
  std::expected<void, TokenizeError> check_deadline();

  const ScopeNode* push_scopes(const ScopeNode* base, const ScopeTemplate& name, std::string_view line,
                               const std::vector<CaptureSpan>& captures);
  const ScopeNode* push_scope(const ScopeNode* base, std::string_view scope);
  State* push_state(State* parent, int rule_id, int enter, int anchor, bool captured_eol,
                    const std::string* end_rule, const ScopeNode* name_scopes,
                    const ScopeNode* content_scopes);
  State* with_content_scopes(State* state, const ScopeNode* scopes);
  State* with_end_rule(State* state, const std::string* end_rule);
  const std::vector<std::string_view>& scope_names(const ScopeNode* scopes);

  // A line seen before in the same state gives the same tokens and the same next state: they are
  // replayed with fresh scopes, so each line still opens spans of its own.
  std::string memo_key(std::string_view line, bool first_line) const;
  bool replay_line(const std::string& key, std::vector<LineToken>& tokens);
  void remember_line(std::string key, const std::vector<LineToken>& tokens, std::uint64_t first_scope,
                     std::uint64_t first_state);

  Grammar& grammar_;
  std::chrono::milliseconds line_budget_;
  std::chrono::steady_clock::time_point deadline_;
  unsigned steps_ = 0;
  int last_end_ = 0;
  State* stack_ = nullptr;
  std::deque<State> states_;
  std::deque<ScopeNode> scopes_;
  // Scope names and end patterns made from captured text, each kept once: equal texts share an
  // address, which lets the line memo compare states by address.
  std::unordered_set<std::string> strings_;
  std::unordered_map<const ScopeNode*, std::vector<std::string_view>> scope_names_;
  std::uint64_t scope_serial_ = 0;
  std::uint64_t state_serial_ = 0;
  std::unordered_map<std::string, Memo> memo_;
  std::size_t remembered_bytes_ = 0;
};

}  // namespace sorvel::highlight
