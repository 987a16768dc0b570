/*
 * Renders a block line by line: the tokenizer splits a line into tokens, and the writer turns them
 * into nested spans in `out`. The rule stack lives in the tokenizer and must be reset before the
 * first line. `done` counts the bytes rendered, so a block that runs out of time can be completed
 * as plain text from there.
 */
#include "highlight/render_block.hpp"

#include <chrono>
#include <vector>

#include "highlight/span_writer.hpp"
#include "util/text.hpp"

namespace sorvel::highlight {
namespace {

// However slow the grammar, a block keeps the service waiting no longer than this.
constexpr std::chrono::seconds kBlockBudget{3};

}  // namespace

std::expected<std::string, TokenizeError> render_block(Grammar& grammar, std::string_view code) {
  Tokenizer tokenizer(grammar);
  return render_block(tokenizer, code);
}

std::expected<std::string, TokenizeError> render_block(Tokenizer& tokenizer, std::string_view code) {
  std::string out;
  out.reserve(code.size() * 3);
  SpanWriter writer(out);
  tokenizer.start_text();
  std::vector<LineToken> tokens;
  std::string engine_line;
  std::optional<TokenizeError> failure;
  std::size_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + kBlockBudget;
  for_each_line(code, [&](std::string_view line) {
    if (failure) return;
    // Looked at between lines only; a line already begun is held by the tokenizer's own budget.
    if (std::chrono::steady_clock::now() > deadline) {
      failure = TokenizeError::budget_exhausted;
      return;
    }
    // The engine always sees a final line break, as the grammars expect one.
    std::string_view input = line;
    if (!line.ends_with('\n')) {
      engine_line.assign(line);
      engine_line.push_back('\n');
      input = engine_line;
    }
    if (auto ok = tokenizer.tokenize_line(input, tokens); !ok) {
      failure = ok.error();
      return;
    }
    int start = 0;
    const int length = static_cast<int>(line.size());
    for (const LineToken& token : tokens) {
      // The last token may cover the added line break, which is not part of the code.
      int end = std::min(token.end, length);
      if (end <= start) continue;
      writer.write(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
                   token.scopes);
      start = end;
    }
    // Reached only after the whole line is written, so a failed line reappears entirely as plain
    // text.
    done += line.size();
  });
  if (failure == TokenizeError::engine_error) return std::unexpected(*failure);
  writer.finish();
  if (failure) append_escaped_html(out, code.substr(done));
  return out;
}

}  // namespace sorvel::highlight
