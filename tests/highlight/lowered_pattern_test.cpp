// Case-insensitive patterns in lower case: which are rewritten, and that the rewrite finds on
// lower-cased text exactly the match the pattern finds on the text.
#include <gtest/gtest.h>

#include <string>

#include "highlight/lowered_pattern.hpp"
#include "onig_pattern.hpp"

namespace sorvel::highlight {
namespace {

TEST(LoweredPattern, OnlyPatternsWhoseEveryLetterFolds) {
  const struct {
    std::string_view source;
    std::string_view lowered;  // "-": none
  } cases[] = {
      {"(?i)SELECT|From", "(?:select|from)"},
      {R"(\b(?i)(abort|ABSENT)\b)", R"(\b(?:(abort|absent)\b))"},
      {"(?i:Top)-(?im:Left)", "(?:top)-(?m:left)"},
      {"(1(?i)Do|y)|2", "(1(?:do|y))|2"},  // "(?i)" reaches to the end of its group, through "|"
      {R"((?i)(?<Name>x)\k<Name>[-a-z_\d])", R"((?:(?<Name>x)\k<Name>[-a-z_\d]))"},
      {R"((?i)(a)\1)", R"((?:(a)\1))"},
      {"(?i)[[:alpha:]]+", "(?:[[:alpha:]]+)"},
      {"select", "-"},                 // folds nothing
      {"(?i:a)b", "-"},               // a letter outside the folding
      {"(?i)a(?-i)b", "-"},           // folding switched off
      {"(?i)[A-Z]", "-"},             // a class naming capitals
      {R"((?i)[!<-\[])", "-"},        // or holding them in a range
      {R"((?i)[\!-\}])", "-"},
      {R"((?i)[!-\x5A])", "-"},
      {R"((?i)[\Ax])", "-"},  // in a class "\A" is the letter A
      {R"((?i)x[-!#-\&\[-`a-z-])", R"((?:x[-!#-\&\[-`a-z-]))"},  // ranges short of the capitals
      {"(?i)[[:upper:]]", "-"},       // a class that depends on case
      {"(?i)[[:C]:]]", "-"},          // no bracket name: a class holding "C"
      {R"((?i)\x41)", "-"},           // a character by its code
      {R"((?i)\101)", "-"},           // the same in octal
      {R"((?i)\p{Lu})", "-"},         // a property
      {"(?ix) a", "-"},               // extended syntax
      {"(?i)(a", "-"},
      {R"((?i)A(?#x\)Y)B)", R"((?:a(?#x\)Y)b))"},  // a comment ends at a ")" not escaped
  };
  for (const auto& c : cases) {
    auto lowered = lowered_pattern(c.source);
    EXPECT_EQ(lowered.value_or("-"), c.lowered) << c.source;
  }
}

TEST(LoweredPattern, MatchesLoweredTextWhereThePatternMatchesTheText) {
  const struct {
    std::string_view source;
    std::string_view text;
  } cases[] = {
      {R"(\b(?i)(abort|absent|add)\b)", "x = ABSENT + Add"},
      {"(?i)SELECT|From", "  from t SeLeCt"},
      {R"((?i)(['"])(\w+)\1)", "say 'HeLLo' or \"x'"},
      {R"((?i)(?<![-\w])(?:color|colour)(?![-\w]))", "background-COLOR: x; Colour"},
      {"(?i:top)-(?im:left)", "margin-TOP-Left"},
      {"(?i)[^a-f0-9]+", "BEEF beef 42 XYZ"},
      {"(?i)[[:alpha:]]+", "123 AbC"},
      {R"((?i)x[-!#-\&\[-`a-z-]+)", "X[Q] x#&^ X-Q"},
      {R"((?i)\Ax[\w\s\b]+\z)", "X a\bB"},
      {R"((?<=[)^\s])(?i)do(?=\s)|\n)", "x) DO \n"},
      {"(1(?i)Do|y)|2", "1y 1dO 2 y"},
      {R"((?i)x\s*(?#c)?)", "x  y"},  // "?" after a comment quantifies again, it is not lazy
  };
  for (const auto& c : cases) {
    auto lowered = lowered_pattern(c.source);
    ASSERT_TRUE(lowered) << c.source;
    const OnigPattern original(c.source), rewritten(*lowered);
    ASSERT_TRUE(rewritten.compiled()) << *lowered;
    std::string lowered_text;
    lower_ascii(c.text, lowered_text);
    for (std::size_t from = 0; from <= c.text.size(); ++from)
      EXPECT_EQ(rewritten.find(lowered_text, from), original.find(c.text, from))
          << c.source << " on " << c.text << " from " << from;
  }
}

}  // namespace
}  // namespace sorvel::highlight
