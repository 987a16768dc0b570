#pragma once
// Grammars hold patterns of several kilobytes, mostly long lookaheads that tell a function from a
// variable by what follows a name. Oniguruma takes milliseconds to compile one, and on most lines
// that hold their literals such a pattern still finds nothing. A guard is a cheaper pattern that
// matches wherever its pattern does: each repeated group becomes "any text", and atomic groups and
// possessive repeats backtrack like plain ones. Where the guard finds nothing, the pattern needs no
// compiling to know it finds nothing either.
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::highlight {

// The guard of `source`; nothing where the source uses syntax the rewrite does not read
// (back-references, calls, conditions, extended mode, and what the pattern reader does not read)
// or where no group is repeated.
std::optional<std::string> guard_pattern(std::string_view source);

}  // namespace sorvel::highlight
