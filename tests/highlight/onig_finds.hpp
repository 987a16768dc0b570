#pragma once
// Oniguruma on its own, as the highlighter's tests' judge. Kept apart from gtest, whose POSIX
// <regex.h> clashes with <oniguruma.h>.
#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvel::highlight {

// Whether `source` matches `text` at or after `from`; nothing when it does not compile.
std::optional<bool> onig_finds(std::string_view source, std::string_view text, std::size_t from);

}  // namespace sorvel::highlight
