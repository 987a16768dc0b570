#pragma once
// Groups that nothing reads need not capture. A pattern compiled with fewer capturing groups
// compiles faster and records less at every match: TypeScript's largest patterns hold some 600
// groups, nearly all in lookaheads that tell a function from a variable, and their rules read a
// handful.
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::highlight {

// The highest group a scope name reads ("$2", "${3:/downcase}"); 0 when it reads none.
int highest_scope_capture(std::string_view name);
// The highest group a back-reference in a source reads ("\2"); 0 when it holds none.
int highest_back_reference(std::string_view source);

// The source with every group numbered above `highest` made non-capturing, which leaves the
// numbers of the others as they were; groups holding an anchor or a lookaround keep capturing.
// Nothing when no group changes, or where groups are numbered or read in ways this does not
// follow: named groups, calls, back-references, conditions, and syntax the pattern reader does
// not read (pattern_syntax.hpp).
std::optional<std::string> without_captures_above(std::string_view source, int highest);

}  // namespace sorvel::highlight
