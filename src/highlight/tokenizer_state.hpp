#pragma once
// The tokenizer's rule stack, shared by the tokenizer and its line memo.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "highlight/tokenizer.hpp"

namespace sorvel::highlight {

constexpr int kNone = INT_MIN;

struct Tokenizer::State {
  State* parent = nullptr;
  int rule_id = 0;
  int enter_pos = -1;
  int anchor_pos = -1;
  bool begin_captured_eol = false;
  const std::string* end_rule = nullptr;  // end or while pattern with back-references resolved
  const ScopeNode* name_scopes = nullptr;
  const ScopeNode* content_scopes = nullptr;
  int depth = 1;
  std::uint64_t serial = 0;  // creation order within one tokenizer
};

// A line's tokens and next state relative to the state it started in. References: kNone, a node
// below the start (minus its depth), or a node the line made (its index, from 0).
struct Tokenizer::Memo {
  struct NewScope {
    int parent;
    std::string_view scope;
  };
  struct NewState {
    int parent;
    int rule_id;
    int enter_pos;
    int anchor_pos;
    bool begin_captured_eol;
    const std::string* end_rule;
    int name_scopes;
    int content_scopes;
  };
  std::vector<NewScope> scopes;
  std::vector<NewState> states;
  std::vector<std::pair<int, int>> tokens;  // end and scope reference
  int next_state = kNone;
};

}  // namespace sorvel::highlight
