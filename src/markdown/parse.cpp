#include "markdown/parse.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm/inlines.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/parser.h>
#include <cmark-gfm/syntax_extension.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>

#include "markdown/input_shape.hpp"
#include "markdown/math_extension.hpp"
#include "markdown/tree_walk.hpp"

// Node types that the extensions library exports without declaring them.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace sorvel {
namespace {

constexpr int kParserOptions =
    CMARK_OPT_FOOTNOTES | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_VALIDATE_UTF8;

struct Extensions {
  cmark_syntax_extension* table;
  std::array<cmark_syntax_extension*, 3> others;
  cmark_syntax_extension* tasklist;
  cmark_syntax_extension* reference_keeper;
};

// Finishing a parse frees its link reference definitions with the parser's state. A document node
// whose user data is a second parser gets them moved there instead, to parse inline content later.
cmark_node* keep_references(cmark_syntax_extension*, cmark_parser* parser, cmark_node* root) {
  if (auto* keeper = static_cast<cmark_parser*>(cmark_node_get_user_data(root)))
    std::swap(parser->refmap, keeper->refmap);
  return nullptr;
}

const Extensions& extensions() {
  static const Extensions instance = [] {
    cmark_gfm_core_extensions_ensure_registered();
    Extensions e{};
    e.tasklist = cmark_find_syntax_extension("tasklist");
    e.table = cmark_find_syntax_extension("table");
    e.others = {cmark_find_syntax_extension("strikethrough"), e.tasklist, math_extension()};
    e.reference_keeper = cmark_syntax_extension_new("reference-keeper");
    cmark_syntax_extension_set_postprocess_func(e.reference_keeper, keep_references);
    return e;
  }();
  return instance;
}

// cmark-gfm 0.29 keeps the table of inline trigger characters in one process-wide array that every
// parse switches its extensions' characters on in and off again, so two parses running at once can
// lose each other's "$", "~" and "|". Parses take turns; writing the HTML runs in parallel.
std::mutex parse_mutex;

// A parser with the text fed, its last blocks still open. Inputs that would take the parser more
// than linear time are defused first, so that one document cannot hold every other parse up for
// seconds. Called with parse_mutex held.
cmark_parser* fed_parser(std::string_view text, cmark_mem* memory) {
  const Extensions& ext = extensions();
  const std::optional<std::string> defused = without_runaway_image_openers(text);
  if (defused) text = *defused;
  cmark_parser* parser = cmark_parser_new_with_mem(kParserOptions, memory);
  if (tables_parse_in_linear_time(text)) cmark_parser_attach_syntax_extension(parser, ext.table);
  for (cmark_syntax_extension* extension : ext.others)
    cmark_parser_attach_syntax_extension(parser, extension);
  cmark_parser_attach_syntax_extension(parser, ext.reference_keeper);
  cmark_parser_feed(parser, text.data(), text.size());
  return parser;
}

bool contains_inlines(cmark_node* node) {
  if (node->extension != nullptr && node->extension->contains_inlines_func != nullptr)
    return node->extension->contains_inlines_func(node->extension, node) != 0;
  return node->type == CMARK_NODE_PARAGRAPH || node->type == CMARK_NODE_HEADING;
}

int source_lines(const cmark_node* block) {
  return std::max(1, block->end_line - block->start_line + 1);
}

}  // namespace

MarkdownTree parse_markdown(std::string_view text) {
  std::lock_guard lock(parse_mutex);
  cmark_parser* parser = fed_parser(text, cmark_get_default_mem_allocator());
  MarkdownTree tree(cmark_parser_finish(parser));
  cmark_parser_free(parser);
  return tree;
}

MarkdownBlocks::MarkdownBlocks(std::string_view text) {
  const TreeMemory::Use use(memory_);
  std::lock_guard lock(parse_mutex);
  parser_ = fed_parser(text, TreeMemory::allocator());
  // A last line without a line break waits for finishing, which would read it with the blocks
  // hidden; the break it would be read with anyway is fed now.
  if (parser_->linebuf.size != 0) cmark_parser_feed(parser_, "\n", 1);
  references_ = cmark_parser_new(kParserOptions);
  cmark_node* root = parser_->root;
  cmark_node* first = root->first_child;
  // With one top-level block there is nothing to take apart: the parser finishes it whole.
  const bool in_parts = first != nullptr && first != root->last_child;
  if (in_parts) {
    // Finishing closes the open blocks, which reach their parent through their own links; the
    // document's list of blocks is hidden so that no inline content is parsed yet.
    root->first_child = root->last_child = nullptr;
    cmark_node_set_user_data(root, references_);
  }
  rest_.reset(cmark_parser_finish(parser_));
  if (!in_parts) return;
  cmark_node_set_user_data(root, nullptr);
  cmark_node* last = first;  // finishing may have dropped the last block, a paragraph of definitions
  while (last->next != nullptr) last = last->next;
  root->first_child = first;
  root->last_child = last;
  footnotes_.emplace(root);
}

MarkdownBlocks::~MarkdownBlocks() {
  footnotes_.reset();
  rest_.reset();
  cmark_parser_free(references_);
  cmark_parser_free(parser_);
}

MarkdownTree MarkdownBlocks::take(int lines) {
  if (!footnotes_) return std::move(rest_);
  if (definitions_taken_) return nullptr;
  const TreeMemory::Use use(memory_);
  // Nodes only join nodes of the same memory.
  MarkdownTree blocks(cmark_node_new_with_mem(CMARK_NODE_DOCUMENT, TreeMemory::allocator()));
  if (rest_->first_child == nullptr) {
    footnotes_->append_definitions(blocks.get());
    definitions_taken_ = true;
    return blocks;
  }
  for (int taken = 0; rest_->first_child != nullptr && taken < lines;) {
    cmark_node* block = rest_->first_child;
    taken += source_lines(block);
    if (cmark_node_append_child(blocks.get(), block) == 0) throw std::logic_error("a block cannot be taken");
  }
  {
    std::lock_guard lock(parse_mutex);
    cmark_manage_extensions_special_characters(parser_, 1);
    TreeWalk walk(blocks.get());
    for (cmark_event_type event; (event = walk.next()) != CMARK_EVENT_DONE;) {
      cmark_node* node = walk.node();
      if (event == CMARK_EVENT_ENTER && contains_inlines(node))
        cmark_parse_inlines(parser_, node, references_->refmap, parser_->options);
    }
    cmark_manage_extensions_special_characters(parser_, 0);
  }
  footnotes_->resolve(blocks.get());
  cmark_consolidate_text_nodes(blocks.get());
  return blocks;
}

bool is_table(const cmark_node* node) {
  return node->type == CMARK_NODE_TABLE;
}
bool is_table_row(const cmark_node* node) {
  return node->type == CMARK_NODE_TABLE_ROW;
}
bool is_table_cell(const cmark_node* node) {
  return node->type == CMARK_NODE_TABLE_CELL;
}
bool is_strikethrough(const cmark_node* node) {
  return node->type == CMARK_NODE_STRIKETHROUGH;
}
bool is_task_item(const cmark_node* node) {
  return node->type == CMARK_NODE_ITEM && node->extension == extensions().tasklist;
}

}  // namespace sorvel
