#pragma once
// Oniguruma compiles a case-insensitive pattern many times slower than the same pattern without
// case folding: a keyword list of a few thousand characters takes 5-10 ms. When every letter of a
// pattern is case-insensitive and nothing in it depends on case, the pattern in lower case, made
// case-sensitive, matches lower-cased ASCII text exactly where the pattern matches the text, with
// the same groups: it compiles about ten times faster.
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::highlight {

// The lower-case, case-sensitive form of `source`; nothing unless the source is ASCII and folds
// case, every letter it names is folded, and it holds no construct whose meaning lower-casing would change
// (character codes, properties, upper/lower classes, classes naming capitals, options switched off).
std::optional<std::string> lowered_pattern(std::string_view source);

// `text` in lower case, ASCII letters only.
void lower_ascii(std::string_view text, std::string& out);

}  // namespace sorvel::highlight
