#pragma once
// Syntax highlighting of code blocks and whole source files into class-annotated HTML.
#include <memory>
#include <string>
#include <string_view>

namespace sorvel {

// One "<pre><code ...>...</code></pre>" block for a fenced code block. Never fails.
std::string highlight_code(std::string_view lang, std::string_view code);

// Highlights the code blocks of one document in turn, as highlight_code does each. A line that an
// earlier block of the same language met in the same state is replayed, not searched again: the
// blocks of a document repeat many of their lines. What it remembers is bounded and freed with it.
// One thread at a time.
class CodeHighlighter {
 public:
  CodeHighlighter();
  ~CodeHighlighter();
  CodeHighlighter(CodeHighlighter&&) noexcept;
  CodeHighlighter& operator=(CodeHighlighter&&) noexcept;

  std::string highlight(std::string_view lang, std::string_view code);

 private:
  struct Tokenizers;
  std::unique_ptr<Tokenizers> tokenizers_;
};

// A whole non-Markdown file as one block, its language chosen from the file name. Never fails.
std::string render_source_file(std::string_view file_name, std::string_view text);

}  // namespace sorvel
