// What a pattern's guard is: where it widens, what it keeps as written, which sources get none.
// That a guard matches wherever its pattern does is shown on every built-in pattern in
// builtin_patterns_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "highlight/guard_pattern.hpp"
#include "onig_pattern.hpp"

namespace sorvel::highlight {
namespace {

TEST(GuardPattern, RepeatedGroupsMatchAnyText) {
  const struct {
    std::string_view source;
    std::string_view guard;
  } cases[] = {
      {"(a|b)*c", R"([\s\S]*c)"},
      {"x(?:ab)+?y", R"(x[\s\S]*y)"},
      {"(?<n>a)(?:b){2,}", R"((?<n>a)[\s\S]*)"},
      {"(ab){2}(?:c){1,3}(d)*", R"((ab){2}(?:c){1,3}[\s\S]*)"},  // bounded repeats stay
      {R"((?>a|ab)c\s*+(x)++)", R"((a|ab)c\s*[\s\S]*)"},         // no atomic group, no possessive repeat
      {"a(?=(b)+c)", R"(a(?=[\s\S]*c))"},                        // a lookahead is widened inside
      {R"((?<=a(b){2})x(?!(c)*d)(?<!e(?:f|g))(g)*)",
       R"((?<=a(b){2})x(?!(c)*d)(?<!e(?:f|g))[\s\S]*)"},      // as written
      {R"([(]*\((a)*\)\p{L}+)", R"([(]*\([\s\S]*\)\p{L}+)"},  // classes and escapes as written
      {"(?i:ab)(?i)c(?-mix:d)(e)*", R"((?i:ab)(?i)c(?-mix:d)[\s\S]*)"},
      {"((a)*|b)", R"(([\s\S]*|b))"},
      {"(?#note)(a)*", R"((?#note)[\s\S]*)"},  // comments
      {R"(\cA(b)*)", R"(\cA[\s\S]*)"},         // a control escape takes the character after it
  };
  for (const auto& c : cases) {
    const auto guard = guard_pattern(c.source);
    ASSERT_TRUE(guard) << c.source;
    EXPECT_EQ(*guard, c.guard) << c.source;
    EXPECT_TRUE(OnigPattern(*guard).compiled()) << *guard;
  }
}

TEST(GuardPattern, NoGuardWhereTheRewriteWouldGuess) {
  for (std::string_view source : {
           "abc",        // nothing repeated to widen
           R"((a)*\1)",  // back-references
           R"((?<n>a)*\k<n>)",
           R"((?<n>a)\g<n>(b)*)",  // calls
           R"((?x) a (b)*)",       // extended mode
           "(?(1)a|b)(c)*",        // conditions
           "(a)*(",                // unbalanced
           "(a)*)",
       })
    EXPECT_FALSE(guard_pattern(source)) << source;
}

}  // namespace
}  // namespace sorvel::highlight
