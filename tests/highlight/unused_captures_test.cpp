// Which groups a rule reads, and the pattern with the others made non-capturing: what changes,
// what is refused, and that Oniguruma finds the same matches in both.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "highlight/unused_captures.hpp"
#include "onig_pattern.hpp"

namespace sorvel::highlight {
namespace {

TEST(UnusedCaptures, HighestGroupRead) {
  EXPECT_EQ(highest_scope_capture("entity.name.$2.html"), 2);
  EXPECT_EQ(highest_scope_capture("a.${3:/downcase}.b.$12"), 12);
  EXPECT_EQ(highest_scope_capture("keyword.$ x$"), 0);
  EXPECT_EQ(highest_back_reference(R"(^\s*\2\b|\1)"), 2);
  EXPECT_EQ(highest_back_reference(R"(\\3)"), 3);  // read as one, as the reference tokenizer does
  EXPECT_EQ(highest_back_reference("(a)(b)"), 0);
}

TEST(UnusedCaptures, GroupsAboveTheHighestReadStopCapturing) {
  const struct {
    std::string_view source;
    int highest;
    std::string_view packed;
  } cases[] = {
      {"(a)(b)(c)", 1, "(a)(?:b)(?:c)"},
      {"(a)(b)(c)", 0, "(?:a)(?:b)(?:c)"},
      {R"((?:x)(a)(?=\s*(b|(c))))", 1, R"((?:x)(a)(?=\s*(?:b|(?:c))))"},
      {R"(([(])(\()[^)(](d))", 1, R"(([(])(?:\()[^)(](?:d))"},  // parentheses in classes and escapes
      {"[a[(]](e)", 0, "[a[(]](?:e)"},                          // nested classes
      {"(?<=(a))(?<!b)(c)", 1, "(?<=(a))(?<!b)(?:c)"},          // lookbehinds are not named groups
      {"(?#(x)(a)", 0, "(?#(x)(?:a)"},                          // comments
      {"(?i)(?i:a)(?>b)(c)", 0, "(?i)(?i:a)(?>b)(?:c)"},
      // Oniguruma repeats a capturing group holding an anchor or a lookaround, not a bare one.
      {R"((a)(?:x|(^))?(c)(\b)+((?=b)|d)*)", 0, R"((?:a)(?:x|(^))?(?:c)(\b)+((?=b)|d)*)"},
      {"(?x)(a) # (b)\n(c)", 1, "(?x)(a) # (b)\n(?:c)"},  // extended mode: comments hold no group
      {R"(\c((a)(b))", 1, R"(\c((a)(?:b))"},              // a control escape takes a parenthesis
  };
  for (const auto& c : cases) {
    const std::optional<std::string> packed = without_captures_above(c.source, c.highest);
    ASSERT_TRUE(packed) << c.source;
    EXPECT_EQ(*packed, c.packed) << c.source;
    const OnigPattern before(c.source), after(*packed);
    ASSERT_TRUE(after.compiled()) << *packed;
    for (std::string_view text : {"abc", "x a b", "((d", "xy (e", "zba c"})
      EXPECT_EQ(before.find(text, 0), after.find(text, 0)) << c.source << " on " << text;
  }
}

TEST(UnusedCaptures, SourcesThatNumberGroupsOtherwiseAreKept) {
  for (std::string_view source : {
           "(a)(b)",       // no group above the highest read
           R"((a)(b)\2)",  // back-references
           R"((a)(b)\k<1>)",
           R"((?<n>a)(b))",  // named groups
           R"((?'n'a)(b))",
           R"((a)\g<1>(b))",   // calls
           "(a)(?(1)b|c)(d)",  // conditions
           "(a)(*FAIL)|(b)",   // callouts
       })
    EXPECT_FALSE(without_captures_above(source, source == std::string_view("(a)(b)") ? 2 : 1)) << source;
}

}  // namespace
}  // namespace sorvel::highlight
