#pragma once
// Syntax highlighting of code blocks and whole source files into class-annotated HTML.
#include <string>
#include <string_view>

namespace sorvel {

// One "<pre><code ...>...</code></pre>" block for a fenced code block. Never fails.
std::string highlight_code(std::string_view lang, std::string_view code);

// A whole non-Markdown file as one block, its language chosen from the file name. Never fails.
std::string render_source_file(std::string_view file_name, std::string_view text);

}  // namespace sorvel
