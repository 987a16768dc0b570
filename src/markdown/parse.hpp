#pragma once
// The Markdown parser: cmark-gfm with tables, strikethrough, task lists, footnotes and mathematics.
#include <cmark-gfm.h>

#include <memory>
#include <optional>
#include <string_view>

#include "markdown/footnote_resolution.hpp"
#include "markdown/tree_memory.hpp"

namespace sorvel {

struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using MarkdownTree = std::unique_ptr<cmark_node, NodeDeleter>;

// Parses a whole document. Safe to call from several threads at once.
MarkdownTree parse_markdown(std::string_view text);

// The same tree as parse_markdown's, handed out a few top-level blocks at a time. The block structure
// is read whole first, since link reference definitions and footnotes reach across the document;
// the inline content of blocks, most of a tree's nodes, is parsed only as they are taken, so a large
// document never holds all of it at once. One take at a time, on any thread; other parses may run
// between takes, and a take leaves the trees taken before alone, so they can be read meanwhile. The
// trees taken are freed before the MarkdownBlocks, which holds their memory.
class MarkdownBlocks {
 public:
  explicit MarkdownBlocks(std::string_view text);
  ~MarkdownBlocks();
  MarkdownBlocks(const MarkdownBlocks&) = delete;
  MarkdownBlocks& operator=(const MarkdownBlocks&) = delete;

  // The next top-level blocks as children of a document node, at least one and about `lines` lines
  // of the text together, complete with their inline content; the referenced footnote definitions
  // come last. Null when all have been taken.
  MarkdownTree take(int lines);

 private:
  TreeMemory memory_;
  cmark_parser* parser_;      // keeps the extensions for inline parsing
  cmark_parser* references_;  // holds the document's link reference definitions
  MarkdownTree rest_;         // the blocks not taken yet
  std::optional<FootnoteResolution> footnotes_;  // absent: the parser finished the tree whole
  bool definitions_taken_ = false;
};

// Node kinds that come from cmark-gfm's extensions.
bool is_table(const cmark_node* node);
bool is_table_row(const cmark_node* node);
bool is_table_cell(const cmark_node* node);
bool is_strikethrough(const cmark_node* node);
bool is_task_item(const cmark_node* node);

}  // namespace sorvel
