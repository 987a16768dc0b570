#pragma once
// Unicode White_Space: what a user sees as blank around a name or a list entry.
#include <string_view>

namespace sorvel {

bool is_unicode_space(char32_t c);

// `text` (UTF-8) without the white space at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace sorvel
