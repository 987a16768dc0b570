#pragma once
// Writes tokenized text as nested spans, one per scope with the scope's atoms as classes; a span
// that would enclose no text is left out.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "highlight/tokenizer.hpp"

namespace sorvel::highlight {

class SpanWriter {
 public:
  explicit SpanWriter(std::string& out) : out_(out) {}

  // Writes `text` inside the spans of `scopes`, closing and opening spans as the stack changes.
  void write(std::string_view text, const ScopeNode* scopes);
  // Closes every span still open.
  void finish();

 private:
  // Makes the spans of `scopes` the open ones: those it does not share are closed.
  void reopen(const ScopeNode* scopes);
  const std::string& start_tag(std::string_view scope);

  // Scope names live as long as the tokenizer, and few tell apart a whole block's thousands of
  // spans: each start tag is written out once, keyed by where its name is.
  struct NameAt {
    const char* data;
    std::size_t size;
    bool operator==(const NameAt&) const = default;
  };
  struct NameAtHash {
    std::size_t operator()(const NameAt& at) const { return std::hash<const char*>{}(at.data) ^ at.size; }
  };

  std::string& out_;
  std::vector<const ScopeNode*> open_;  // outermost first: open_[i] is at depth i + 1
  std::size_t written_ = 0;             // how many of `open_` have their start tag written
  std::unordered_map<NameAt, std::string, NameAtHash> start_tags_;
};

}  // namespace sorvel::highlight
