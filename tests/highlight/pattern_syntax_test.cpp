// The one reader of pattern syntax: where each element starts and ends and what kind it is, for
// the syntax whose edges the passes got wrong one at a time, and what it refuses.
#include "highlight/pattern_syntax.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::highlight {
namespace {

// The elements as "kind:text", a group's kind after its text.
std::vector<std::string> described(std::string_view source) {
  static constexpr std::string_view kKinds[] = {"char",  "escape",  "anchor",  "backref", "call",
                                                "class", "any",     "repeat",  "bar",     "open",
                                                "close", "comment", "options", "space"};
  static constexpr std::string_view kGroups[] = {"",       "capture", "plain",   "named",
                                                 "ahead",  "!ahead",  "behind",  "!behind",
                                                 "atomic", "absent",  "options", "condition"};
  std::vector<std::string> out;
  const auto elements = read_pattern(source);
  if (!elements) return {"not supported at " + std::to_string(elements.error().at)};
  for (const PatternElement& element : *elements) {
    std::string text =
        std::string(kKinds[static_cast<int>(element.kind)]) + ":" + std::string(element.text(source));
    if (element.group != GroupKind::none)
      text += std::string(" ") + std::string(kGroups[static_cast<int>(element.group)]);
    out.push_back(std::move(text));
  }
  return out;
}

TEST(PatternSyntax, ElementsAndWhereTheyEnd) {
  const struct {
    std::string_view source;
    std::vector<std::string> elements;
  } cases[] = {
      {"a(b|c)*.", {"char:a", "open:( capture", "char:b", "bar:|", "char:c", "close:)", "repeat:*", "any:."}},
      {"x+?y*+z{2,3}?w{2}?",
       {"char:x", "repeat:+?", "char:y", "repeat:*+", "char:z", "repeat:{2,3}?", "char:w", "repeat:{2}",
        "repeat:?"}},
      {"{,}a{,2}{x}", {"char:{", "char:,", "char:}", "char:a", "repeat:{,2}", "char:{", "char:x", "char:}"}},
      // Control and meta escapes take the character after them, a parenthesis or a bracket too.
      {R"(\c(\C-[\M-\C-x\cX)", {R"(char:\c()", R"(char:\C-[)", R"(char:\M-\C-x)", R"(char:\cX)"}},
      {R"([\cX][a-z[:alpha:]\]]+[]a])",
       {R"(class:[\cX])", R"(class:[a-z[:alpha:]\]])", "repeat:+", "class:[]a]"}},
      {R"(\x{41}\x41g\u0041\0101\o{101})",
       {R"(char:\x{41})", R"(char:\x41)", "char:g", R"(char:\u0041)", R"(char:\010)", "char:1",
        R"(char:\o{101})"}},
      {R"(\p{^Alpha}\h\w\1\10\k<n>\k'm'\g<1>)",
       {R"(escape:\p{^Alpha})", R"(escape:\h)", R"(escape:\w)", R"(backref:\1)", R"(backref:\10)",
        R"(backref:\k<n>)", R"(backref:\k'm')", R"(call:\g<1>)"}},
      {R"(^\A\G\b\K\z$)",
       {"anchor:^", R"(anchor:\A)", R"(anchor:\G)", R"(anchor:\b)", R"(anchor:\K)", R"(anchor:\z)",
        "anchor:$"}},
      {"(?:a)(?=b)(?!c)(?<=d)(?<!e)(?>f)(?~g)",
       {"open:(?: plain",    "char:a", "close:)", "open:(?= ahead",   "char:b", "close:)",
        "open:(?! !ahead",   "char:c", "close:)", "open:(?<= behind", "char:d", "close:)",
        "open:(?<! !behind", "char:e", "close:)", "open:(?> atomic",  "char:f", "close:)",
        "open:(?~ absent",   "char:g", "close:)"}},
      {"(?<n>a)(?'m'b)(?(1)c|d)",
       {"open:(?<n> named", "char:a", "close:)", "open:(?'m' named", "char:b", "close:)",
        "open:(?(1) condition", "char:c", "bar:|", "char:d", "close:)"}},
      {R"((?#a\)b)c)", {R"(comment:(?#a\)b))", "char:c"}},
      {"é+\\é", {"char:é", "repeat:+", "char:\\é"}},
      // Extended mode, from an option switch to the end of its group, or inside an option group.
      {"(?i:a)(?x) a #(b\n(?-x: c)d",
       {"open:(?i: options", "char:a", "close:)", "options:(?x)", "space: ", "char:a",
        "space: ", "comment:#(b\n", "open:(?-x: options", "char: ", "char:c", "close:)", "char:d"}},
      {"((?x) a)  ", {"open:( capture", "options:(?x)", "space: ", "char:a", "close:)", "char: ", "char: "}},
      {"[#x ](?x)[# ]", {"class:[#x ]", "options:(?x)", "class:[# ]"}},
  };
  for (const auto& c : cases) EXPECT_EQ(described(c.source), c.elements) << c.source;
}

TEST(PatternSyntax, RefusesWhatItDoesNotRead) {
  const struct {
    std::string_view source;
    std::size_t at;
  } cases[] = {
      {"(*FAIL)", 0},
      {"a(?{x})", 1},
      {"a)", 1},
      {"(a", 2},
      {"[a", 0},
      {"a\\", 1},
      {"\\p", 0},
      {"(?P<x>a)", 0},
      {"(?<n", 0},
      {"(?#a", 0},
      {"\\k<n", 0},
      {"(?z)", 0},
      // A bound Oniguruma does not repeat to, closed or not.
      {"a{100001", 1},
      {"a{1,100001}", 1},
      // Ill-formed UTF-8, which would make the reader and Oniguruma step differently.
      {"(a)(\xff\xff\xff\\2)", 4},
      {"[\xe4\xb8]", 1},
  };
  for (const auto& c : cases) {
    const auto elements = read_pattern(c.source);
    ASSERT_FALSE(elements) << c.source;
    EXPECT_EQ(elements.error().at, c.at) << c.source;
  }
}

TEST(PatternSyntax, OptionsSwitchedOn) {
  const auto on = [](std::string_view source, char option) {
    const auto elements = read_pattern(source);
    return elements && std::ranges::any_of(*elements, [&](const PatternElement& element) {
             return switches_on(element, source, option);
           });
  };
  EXPECT_TRUE(on("(?i)a", 'i'));
  EXPECT_TRUE(on("(?mi:a)", 'i'));
  EXPECT_FALSE(on("(?-i)a", 'i'));
  EXPECT_FALSE(on("(?m-i:a)", 'i'));
  EXPECT_FALSE(on("[(?i)]a", 'i'));
  EXPECT_FALSE(on("\\(?i)", 'i'));
}

}  // namespace
}  // namespace sorvel::highlight
