#pragma once
// Regular-expression sources as grammars write them, and the rewrites applied before compiling:
// \z, and back-references from a begin match into its end or while pattern.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/regex_scanner.hpp"

namespace sorvel::highlight {

// The source to compile for a pattern as written; nothing when that is the written text itself.
std::optional<std::string> rewritten_regex_source(std::string_view written);
// The same as a string either way.
std::string regex_source(std::string_view written);

// The text a source matches when it is nothing but that text: printable ASCII characters, those
// that mean more in a pattern escaped (such as "\{" or "=>"). Nothing for any other source.
std::optional<std::string> literal_text(std::string_view source);

// Whether a source holds back-references: \1 and the like.
bool has_back_references(std::string_view source);

// Every \N replaced by the N-th capture of the begin match, escaped as literal text.
std::string resolve_back_references(std::string_view source, std::string_view line,
                                    const std::vector<CaptureSpan>& captures);

// A scope name that may refer to captures: "$1", "${1:/downcase}", "${1:/upcase}".
bool scope_has_captures(std::string_view name);
std::string resolve_scope_captures(std::string_view name, std::string_view line,
                                   const std::vector<CaptureSpan>& captures);

}  // namespace sorvel::highlight
