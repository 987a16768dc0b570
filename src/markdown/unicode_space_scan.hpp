#pragma once
// Finding Unicode white space inside UTF-8 text.
#include <cstddef>
#include <string_view>

namespace sorvel {

// Whether the character starting at text[i] is white space; false for an invalid sequence.
bool is_unicode_space_at(std::string_view text, std::size_t i);

// Offset of the first white-space character, or text.size().
std::size_t find_unicode_space(std::string_view text);

}  // namespace sorvel
