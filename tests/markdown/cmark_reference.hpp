#pragma once
// cmark-gfm's own HTML for a document, with the same extensions as the renderer except mathematics
// (tables, strikethrough, task lists, footnotes) and raw HTML let through: the reference the renderer
// is compared and measured against.
#include <string>
#include <string_view>

namespace sorvel {

std::string cmark_markdown_to_html_with_extensions(std::string_view text);

}  // namespace sorvel
