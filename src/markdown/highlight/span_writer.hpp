#pragma once
// Writes tokenized text as nested spans, one per scope with the scope's atoms as classes; a span
// that would enclose no text is left out.
#include <string>
#include <string_view>
#include <vector>

#include "markdown/highlight/tokenizer.hpp"

namespace sorvel::highlight {

class SpanWriter {
 public:
  explicit SpanWriter(std::string& out) : out_(out) {}

  // Writes `text` inside the spans of `scopes`, closing and opening spans as the stack changes.
  void write(std::string_view text, const ScopeNode* scopes);
  // Closes every span still open.
  void finish();

 private:
  std::string& out_;
  std::vector<const ScopeNode*> open_;  // outermost first
  std::size_t written_ = 0;             // how many of `open_` have their start tag written
  std::vector<const ScopeNode*> path_;
};

}  // namespace sorvel::highlight
