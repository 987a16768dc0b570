/*
 * Keeps the list of open scopes in step with the scope chain of the text being written, closing
 * and adding only what differs. Start tags are delayed until text arrives, so `written_` may lag
 * behind `open_`.
 */
#include "highlight/span_writer.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace sorvel::highlight {

void SpanWriter::write(std::string_view text, const ScopeNode* scopes) {
  if (open_.empty() || open_.back() != scopes) reopen(scopes);
  if (text.empty()) return;
  for (; written_ < open_.size(); ++written_) out_ += start_tag(open_[written_]->scope);
  append_escaped_code(out_, text);
}

void SpanWriter::reopen(const ScopeNode* scopes) {
  const std::size_t depth = scopes ? static_cast<std::size_t>(scopes->depth) : 0;
  // The deepest open span that `scopes` goes through: found from the depth both reach, upwards.
  std::size_t common = std::min(open_.size(), depth);
  // Nodes are compared by address, not by name. With a, b, c open and a, b, d wanted, c differs
  // from d, the walk stops at b, and only c is closed.
  const ScopeNode* shared = scopes;
  for (std::size_t d = depth; d > common; --d) shared = shared->parent;
  while (common > 0 && open_[common - 1] != shared) {
    --common;
    shared = shared->parent;
  }
  for (; written_ > common; --written_) out_ += "</span>";
  open_.resize(depth);
  for (const ScopeNode* s = scopes; s != shared; s = s->parent)
    open_[static_cast<std::size_t>(s->depth) - 1] = s;
}

const std::string& SpanWriter::start_tag(std::string_view scope) {
  auto [it, inserted] = start_tags_.try_emplace({scope.data(), scope.size()});
  if (inserted) {
    std::string classes(scope);
    std::ranges::replace(classes, '.', ' ');
    it->second = "<span class=\"";
    append_escaped_html(it->second, classes);
    it->second += "\">";
  }
  return it->second;
}

void SpanWriter::finish() {
  // Scopes that never got their start tag need no end tag.
  for (; written_ > 0; --written_) out_ += "</span>";
  open_.clear();
}

}  // namespace sorvel::highlight
