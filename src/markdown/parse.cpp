#include "markdown/parse.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm/node.h>

#include <array>
#include <mutex>

#include "markdown/input_shape.hpp"
#include "markdown/math_extension.hpp"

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
};

const Extensions& extensions() {
  static const Extensions instance = [] {
    cmark_gfm_core_extensions_ensure_registered();
    Extensions e{};
    e.tasklist = cmark_find_syntax_extension("tasklist");
    e.table = cmark_find_syntax_extension("table");
    e.others = {cmark_find_syntax_extension("strikethrough"), e.tasklist, math_extension()};
    return e;
  }();
  return instance;
}

// cmark-gfm 0.29 keeps the table of inline trigger characters in one process-wide array that every
// parse switches its extensions' characters on in and off again, so two parses running at once can
// lose each other's "$", "~" and "|". Parses take turns; writing the HTML runs in parallel.
std::mutex parse_mutex;

}  // namespace

MarkdownTree parse_markdown(std::string_view text) {
  const Extensions& ext = extensions();
  // Inputs that would take the parser more than linear time are defused first, so that one
  // document cannot hold every other parse up for seconds.
  const std::optional<std::string> defused = without_runaway_image_openers(text);
  if (defused) text = *defused;
  const bool tables = tables_parse_in_linear_time(text);
  std::lock_guard lock(parse_mutex);
  cmark_parser* parser = cmark_parser_new(kParserOptions);
  if (tables) cmark_parser_attach_syntax_extension(parser, ext.table);
  for (cmark_syntax_extension* extension : ext.others)
    cmark_parser_attach_syntax_extension(parser, extension);
  cmark_parser_feed(parser, text.data(), text.size());
  MarkdownTree tree(cmark_parser_finish(parser));
  cmark_parser_free(parser);
  return tree;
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
