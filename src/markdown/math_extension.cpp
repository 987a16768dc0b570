#include "markdown/math_extension.hpp"

#include <cmark-gfm/node.h>

#include <cstdint>
#include <new>
#include <string>

namespace sorvel {
namespace {

// Table cells in cmark-gfm 0.29 accept only a fixed list of inline node types, so math nodes borrow two
// of them (code span for inline, inline HTML for display) and are told apart by their extension.
constexpr cmark_node_type kInlineMathType = CMARK_NODE_CODE;
constexpr cmark_node_type kDisplayMathType = CMARK_NODE_HTML_INLINE;

cmark_syntax_extension* extension_object();

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Offsets from which the container being parsed holds no closer. Kept on the container so that a
// paragraph full of unmatched dollars (prices, shell variables) is scanned once, not once per dollar.
// Whether a "$" closes does not depend on where the scan started, so "no closer after p" holds for
// every later opener too.
struct NoCloserFrom {
  bufsize_t inline_math = -1;
  bufsize_t display_math = -1;
};

void free_memo(cmark_mem* mem, void* memo) {
  static_cast<NoCloserFrom*>(memo)->~NoCloserFrom();
  mem->free(memo);
}

NoCloserFrom& memo_of(cmark_node* container) {
  if (auto* memo = static_cast<NoCloserFrom*>(cmark_node_get_user_data(container))) return *memo;
  cmark_mem* mem = cmark_node_mem(container);
  auto* memo = new (mem->calloc(1, sizeof(NoCloserFrom))) NoCloserFrom;
  cmark_node_set_user_data(container, memo);
  cmark_node_set_user_data_free_func(container, free_memo);
  return *memo;
}

// A closing "$": not escaped, after a non-space, not followed by a digit (so "$5 and $6" stays text).
bufsize_t find_inline_closer(const unsigned char* s, bufsize_t n, bufsize_t from) {
  for (bufsize_t i = from; i < n; ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '$' && !is_space(s[i - 1]) && !(i + 1 < n && is_digit(s[i + 1]))) {
      return i;
    }
  }
  return -1;
}

bufsize_t find_display_closer(const unsigned char* s, bufsize_t n, bufsize_t from) {
  for (bufsize_t i = from; i + 1 < n; ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '$' && s[i + 1] == '$') {
      return i;
    }
  }
  return -1;
}

bool has_non_space(const unsigned char* s, bufsize_t from, bufsize_t to) {
  for (bufsize_t i = from; i < to; ++i) {
    if (!is_space(s[i])) return true;
  }
  return false;
}

// The node keeps a view into the container's text, as cmark's own inline nodes do.
cmark_node* make_node(cmark_node* container, cmark_node_type type, const cmark_chunk* chunk, bufsize_t from,
                      bufsize_t len) {
  cmark_node* node = cmark_node_new_with_mem_and_ext(type, cmark_node_mem(container), extension_object());
  node->as.literal = cmark_chunk_dup(chunk, from, len);
  return node;
}

cmark_node* make_dollars(cmark_node* container, bufsize_t count) {
  cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark_node_mem(container));
  cmark_node_set_literal(node, std::string(static_cast<std::size_t>(count), '$').c_str());
  return node;
}

cmark_node* match_math(cmark_syntax_extension*, cmark_parser*, cmark_node* container, unsigned char c,
                       cmark_inline_parser* parser) {
  if (c != '$') return nullptr;
  cmark_chunk* chunk = cmark_inline_parser_get_chunk(parser);
  const unsigned char* s = chunk->data;
  const bufsize_t n = chunk->len;
  const bufsize_t start = cmark_inline_parser_get_offset(parser);
  bufsize_t run = 0;
  while (start + run < n && s[start + run] == '$') ++run;

  if (run == 1) {
    const bufsize_t from = start + 1;
    if (from >= n || is_space(s[from])) return nullptr;
    NoCloserFrom& memo = memo_of(container);
    if (memo.inline_math >= 0 && from >= memo.inline_math) return nullptr;
    bufsize_t closer = find_inline_closer(s, n, from);
    if (closer < 0) {
      memo.inline_math = from;
      return nullptr;
    }
    cmark_inline_parser_set_offset(parser, closer + 1);
    return make_node(container, kInlineMathType, chunk, from, closer - from);
  }

  if (run == 2) {
    const bufsize_t from = start + 2;
    NoCloserFrom& memo = memo_of(container);
    bufsize_t closer = -1;
    if (memo.display_math < 0 || from < memo.display_math) {
      closer = find_display_closer(s, n, from);
      if (closer < 0) memo.display_math = from;
    }
    if (closer >= 0 && has_non_space(s, from, closer)) {
      cmark_inline_parser_set_offset(parser, closer + 2);
      return make_node(container, kDisplayMathType, chunk, from, closer - from);
    }
  }

  // An unmatched "$$", or a longer run of dollars, is text as a whole.
  cmark_inline_parser_set_offset(parser, start + run);
  return make_dollars(container, run);
}

const char* type_name(cmark_syntax_extension*, cmark_node* node) {
  return node->type == kDisplayMathType ? "display_math" : "inline_math";
}

cmark_syntax_extension* extension_object() {
  static cmark_syntax_extension* const extension = [] {
    cmark_syntax_extension* e = cmark_syntax_extension_new("math");
    cmark_mem* mem = cmark_get_default_mem_allocator();
    cmark_syntax_extension_set_special_inline_chars(
        e, cmark_llist_append(mem, nullptr, reinterpret_cast<void*>(static_cast<std::uintptr_t>('$'))));
    cmark_syntax_extension_set_match_inline_func(e, match_math);
    cmark_syntax_extension_set_get_type_string_func(e, type_name);
    return e;
  }();
  return extension;
}

}  // namespace

cmark_syntax_extension* math_extension() {
  return extension_object();
}

bool is_inline_math(const cmark_node* node) {
  return node->type == kInlineMathType && node->extension == extension_object();
}
bool is_display_math(const cmark_node* node) {
  return node->type == kDisplayMathType && node->extension == extension_object();
}

std::string_view math_source(cmark_node* node) {
  return {reinterpret_cast<const char*>(node->as.literal.data),
          static_cast<std::size_t>(node->as.literal.len)};
}

}  // namespace sorvel
