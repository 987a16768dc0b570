#pragma once
// Long alternations of words, as grammars write keyword lists: Oniguruma tries each alternative in
// turn at every position, so "(abort|absent|…|zone)" costs hundreds of tries where one character
// decides. Neighbouring alternatives that start with the same character are merged:
// "(abort|absent|add|zone)" becomes "(a(?:bort|bsent|dd)|z(?:one))", which matches exactly the same
// text with the same groups, as long as no character may stand for two (full Unicode case folding
// lets "ss" match "ß").
#include <string>
#include <string_view>

namespace sorvel::highlight {

// The source with its word alternations merged; unchanged where there is nothing to gain, for
// sources in extended mode, where spaces and "#" read differently, and for those the pattern reader
// does not read (pattern_syntax.hpp).
std::string factor_alternations(std::string_view source);

}  // namespace sorvel::highlight
