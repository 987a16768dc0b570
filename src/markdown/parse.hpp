#pragma once
// The Markdown parser: cmark-gfm with tables, strikethrough, task lists, footnotes and mathematics.
#include <cmark-gfm.h>

#include <memory>
#include <string_view>

namespace sorvel {

struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using MarkdownTree = std::unique_ptr<cmark_node, NodeDeleter>;

// Parses a whole document. Safe to call from several threads at once.
MarkdownTree parse_markdown(std::string_view text);

// Node kinds that come from cmark-gfm's extensions.
bool is_table(const cmark_node* node);
bool is_table_row(const cmark_node* node);
bool is_table_cell(const cmark_node* node);
bool is_strikethrough(const cmark_node* node);
bool is_task_item(const cmark_node* node);

}  // namespace sorvel
