/*
 * Turns successive texts, each with its innermost scope, into nested HTML spans. Scope chains are
 * compared by node address: spans past the shared prefix are closed, and new ones get their start
 * tag only once text arrives. finish comes last, to close the rest.
 */
#include "markdown/highlight/span_writer.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace sorvel::highlight {

void SpanWriter::write(std::string_view text, const ScopeNode* scopes) {
  if (open_.empty() || open_.back() != scopes) {
    path_.clear();
    for (const ScopeNode* s = scopes; s; s = s->parent) path_.push_back(s);
    std::ranges::reverse(path_);
    std::size_t common = 0;
    while (common < open_.size() && common < path_.size() && open_[common] == path_[common]) ++common;
    while (open_.size() > common) {
      // Start tags are written outermost first, so equal counts mean the innermost scope has one
      // to close.
      if (written_ == open_.size()) {
        out_ += "</span>";
        --written_;
      }
      open_.pop_back();
    }
    open_.insert(open_.end(), path_.begin() + static_cast<std::ptrdiff_t>(common), path_.end());
  }
  if (text.empty()) return;
  for (; written_ < open_.size(); ++written_) {
    std::string classes(open_[written_]->scope);
    std::ranges::replace(classes, '.', ' ');
    out_ += "<span class=\"";
    append_escaped_html(out_, classes);
    out_ += "\">";
  }
  append_escaped_code(out_, text);
}

void SpanWriter::finish() {
  for (; written_ > 0; --written_) out_ += "</span>";
  open_.clear();
}

}  // namespace sorvel::highlight
