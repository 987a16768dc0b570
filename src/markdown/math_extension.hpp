#pragma once
// Mathematics as a cmark-gfm inline extension: $…$ inline, $$…$$ display (also an inline construct).
#include <cmark-gfm-extension_api.h>

#include <string_view>

namespace sorvel {

// The process-wide extension object; attach it to every parser.
cmark_syntax_extension* math_extension();

bool is_inline_math(const cmark_node* node);
bool is_display_math(const cmark_node* node);

// The TeX source of a math node, as written between its delimiters.
std::string_view math_source(cmark_node* node);

}  // namespace sorvel
