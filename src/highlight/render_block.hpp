#pragma once
// Code of one syntax as the inner HTML of a code element: nested spans per scope, escaped text.
#include <expected>
#include <string>
#include <string_view>

#include "highlight/grammar.hpp"
#include "highlight/tokenizer.hpp"

namespace sorvel::highlight {

// Fails only when the engine reports an error; a line over its time or step budget, or a block
// over its time budget, ends the spans there and the rest of the code follows as plain escaped text.
std::expected<std::string, TokenizeError> render_block(Grammar& grammar, std::string_view code);
// The same with a tokenizer of that grammar, which keeps the lines it remembers for later blocks.
std::expected<std::string, TokenizeError> render_block(Tokenizer& tokenizer, std::string_view code);

// Calls `visit(line)` for every line of `text`, each with its line break when it has one.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    std::size_t length = newline == std::string_view::npos ? text.size() : newline + 1;
    visit(text.substr(0, length));
    text.remove_prefix(length);
  }
}

}  // namespace sorvel::highlight
