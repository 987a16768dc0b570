// The literals a pattern's matches must contain: what is proved from which syntax, and that a
// line ruled out never holds a match Oniguruma would find.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "highlight/literal_prefilter.hpp"
#include "onig_pattern.hpp"

namespace sorvel::highlight {
namespace {

std::vector<std::string> described(const std::optional<LiteralPrefilter>& prefilter) {
  return prefilter ? prefilter->describe() : std::vector<std::string>{"none"};
}

std::vector<std::string> proved(std::string_view source) {
  return described(LiteralPrefilter::of(source));
}

TEST(LiteralPrefilter, ProvesOnlyWhatEveryMatchHolds) {
  const struct {
    std::string_view source;
    std::vector<std::string> literals;
  } cases[] = {
      {R"(\b(enum|struct|union)\b)", {"enum|struct|union"}},
      {"(?i)Select|from", {"(?i)from|(?i)select"}},
      {"(?i:ab)CDE", {"CDE", "(?i)ab"}},   // every required piece, longest first
      {"(a(?i)b)C|d", {"(?i)ab|d"}},       // an option reaches the end of its group, not beyond
      {"O(?i)n|:In", {"(?i):in|(?i)on"}},  // a literal that folds in part is matched ignoring case
      {"abc|ab|xabcx", {"ab"}},            // a literal holding another adds nothing
      {R"(x\|y|(?i)Z)", {"x|y|(?i)z"}},    // literals holding "|", and some folded
      {"(?:abc)?x", {"x"}},
      {R"(\w+\(.*\)\s*=>)", {"=>", "(", ")"}},
      {"a{0,2}bc", {"bc"}},
      {"a{,2}", {"none"}},
      {"x{2}", {"xx"}},  // a repeated character, as often as it must repeat
      {"(`{3,}|~{3,})", {"```|~~~"}},
      {"ab{2}c", {"abb", "c"}},
      {"x{9}y{2}{2}", {"xxxx", "yyyy"}},  // four times at most
      {"a{x}", {"a{x}"}},                 // not an interval: plain characters
      {R"(foo|\w+)", {"none"}},
      {"(?<=foo)bar", {"bar"}},  // a lookbehind may reach before the search's start
      {"(?=//)", {"//"}},        // a lookahead's text lies after it
      {R"((?!abc)\w)", {"none"}},
      {"[]a]bc", {"bc", "]|a"}},  // "]" first in a class is one of its characters
      // In a class, "[:" is a "[" where a ":]" comes first but no bracket's name, and a nested
      // class where a "]" comes first
      {R"((!|[$[:a:b:]x]|y))", {"!|x]|y"}},
      {R"((!|[$[:a(b]x]|y))", {"none"}},
      {R"((!|[a\c]]x|y))", {"!|x|y"}},  // "\c]" is a character, not the class's end
      {R"(\w+(?=[({]))", {"(|{"}},      // a class of a few characters proves one of them
      {R"((?i)[-Xy\]])", {"-|]|(?i)x|(?i)y"}},
      {"[^(]", {"none"}},
      {"[a-c]", {"none"}},
      {R"([\w.])", {"none"}},
      {R"(\(\)\t)", {"()\t"}},
      {R"(\p{Alpha}xy\k<n>)", {"xy"}},
      {"éa", {"éa"}},
      {"(?i)éa", {"(?i)a"}},   // folding beyond ASCII is left to Oniguruma
      {"(?x) a b", {"none"}},  // extended syntax
      {R"(\cA)", {"none"}},
      {R"(a\x{41}b)", {"a", "b"}},
      {R"(a\x{|b})", {"none"}},  // "\x{" without a code is "x{" to Oniguruma: "ax{" or "b}"
      {"(?(1)a|b)", {"none"}},
      {"(ab", {"none"}},
      {R"(a(?#x\)y)b)", {"ab"}},  // a comment ends at a ")" that is not escaped
      {"a(?#x", {"none"}},
      {"ab(?#x)*c", {"a", "c"}},     // a quantifier after a comment applies to what is before it
      {"(=|\xff\xff|$)", {"none"}},  // not UTF-8: Oniguruma may read it otherwise
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proved(c.source), c.literals) << c.source;
    // Packed at build time, read back the same.
    EXPECT_EQ(described(LiteralPrefilter::of(c.source, LiteralPrefilter::packed_of(c.source))), c.literals)
        << c.source;
  }
}

TEST(LiteralPrefilter, BrokenPackedFormIsProvedFromTheSourceInstead) {
  const std::string packed = LiteralPrefilter::packed_of("(?i:ab)CDE");
  ASSERT_EQ(described(LiteralPrefilter::of("(?i:ab)CDE", packed)),
            (std::vector<std::string>{"CDE", "(?i)ab"}));
  const std::string broken[] = {
      "",                                 // nothing
      packed.substr(0, packed.size() - 1),  // truncated
      packed + "x",                       // trailing bytes
      std::string("\x01\x00", 2),         // a set without literals
      std::string("\x01\x01\x00", 3),     // an empty literal
      std::string("\x01\x14\x01" "a", 4),  // two literals joined, one there
      std::string("\x01\x0b\x01" "a", 4),  // no such folding
      "\xff\xff\xff\xff\xff\x0f",         // a count beyond 32 bits
  };
  for (const std::string& packed_form : broken)
    EXPECT_EQ(described(LiteralPrefilter::of("x(y|z)", packed_form)), (std::vector<std::string>{"x", "y|z"}))
        << testing::PrintToString(packed_form);
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

TEST(LiteralPrefilter, RulesOutOnlyTextWithoutAMatch) {
  const struct {
    std::string_view source;
    std::string_view text;
    std::size_t from;
    bool match;
  } cases[] = {
      {R"(\b(enum|struct)\b)", "typedef struct node {", 0, true},
      {R"(\b(enum|struct)\b)", "typedef struct node {", 9, false},  // only before the start
      {R"(\b(enum|struct)\b)", "int value;", 0, false},
      {"(?i)select", "  SeLeCt *", 0, true},
      {"(?i)select", "  delete", 0, false},
      {"(?i)k", "\u212a", 0, true},     // the Kelvin sign folds to k
      {"(?i)ss", "stra\u00dfe", 0, true},  // and "ß" to "ss"
      {"(?<=foo)bar", "foobar", 3, true},
      {"a(?=bc)", "xabc", 0, true},
      {"a(?=bc)", "xab", 0, false},
      {"[]a]bc", "]bc", 0, true},
      {R"(\w+(?=[({]))", "f(x)", 0, true},
      {R"(\w+(?=[({]))", "a = b;", 0, false},
      {R"(\w+\(.*\)\s*=>)", "f(x) => y", 0, true},
      {R"(\w+\(.*\)\s*=>)", "f(x);", 0, false},  // one required piece is missing
      {"x{2}y", "xxy", 0, true},
      {"abc|ab|xabcx", "zab", 0, true},
      {"(a(?i)b)C|d", "aBC", 0, true},
      {"(a(?i)b)C|d", "aC", 0, false},
      {"O(?i)n", "ON", 0, true},
      {"(?i:a)B", "AB", 0, true},
      {"éa", "caféa", 0, true},
      {"(?:unsigned|signed|int)\\b", "    int value;\n", 4, true},
  };
  for (const auto& c : cases) {
    const OnigPattern pattern(c.source);
    ASSERT_TRUE(pattern.compiled()) << c.source;
    ASSERT_EQ(pattern.find(c.text, c.from).start >= 0, c.match) << c.source << " on " << c.text;
    auto prefilter = LiteralPrefilter::of(c.source);
    ASSERT_TRUE(prefilter) << c.source;
    // Never a match ruled out; and text without the literals is ruled out.
    EXPECT_EQ(prefilter->may_match(c.text, is_ascii(c.text), c.from), c.match)
        << c.source << " on " << c.text;
  }
}

TEST(LiteralPrefilter, SharedSetsAnswerAsIfAskedAfresh) {
  LiteralPrefilter::SetPool pool;
  auto pooled = [&](std::string_view source) {
    return *LiteralPrefilter::of(source, LiteralPrefilter::packed_of(source), &pool);
  };
  const LiteralPrefilter python = pooled("^`{3,}\\s*(?i:python)"), ruby = pooled("^`{3,}\\s*(?i:ruby)");
  // Longer literals tell more, but the set both hold comes first in the later one: its answer for
  // the line is likely found already.
  EXPECT_EQ(python.describe(), (std::vector<std::string>{"(?i)python", "```"}));
  EXPECT_EQ(ruby.describe(), (std::vector<std::string>{"```", "(?i)ruby"}));
  const struct {
    const LiteralPrefilter* prefilter;
    std::string_view text;
    std::uint64_t id;
    std::size_t from;
  } queries[] = {
      {&ruby, "```ruby ``` python", 1, 0},
      {&python, "```ruby ``` python", 1, 0},
      {&python, "```ruby ``` python", 1, 4},
      {&ruby, "```ruby ``` python", 1, 9},  // past the first fence
      {&python, "```ruby ``` python", 1, 2},
      {&ruby, "```ruby ``` python", 1, 1},  // back again
      {&python, "``` ruby", 2, 0},
      {&ruby, "``` ruby", 2, 0},  // another line
      {&ruby, "`ruby`", 3, 0},
      {&python, "`python`", 4, 0},
  };
  for (const auto& q : queries) {
    const bool afresh = q.prefilter->may_match(q.text, true, q.from);
    EXPECT_EQ(q.prefilter->may_match(q.text, true, q.from, q.id), afresh) << q.text << " from " << q.from;
  }
}

}  // namespace
}  // namespace sorvel::highlight
