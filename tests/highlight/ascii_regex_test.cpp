// Our matcher against Oniguruma itself: on ASCII text it finds the same match with the same
// captures, from every start and with \A and \G allowed or not; it refuses what it does not read;
// and it gives up on a search that would run away.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "highlight/ascii_regex.hpp"
#include "onig_pattern.hpp"

namespace sorvel::highlight {
namespace {

// Every start and every choice of anchors; the first difference, described, or "".
std::string difference(std::string_view source, std::string_view text) {
  const auto ours = AsciiRegex::compile(source);
  const OnigPattern theirs(source);
  if (!ours) return "refused";
  if (!theirs.compiled()) return "Oniguruma refuses it";
  std::vector<CaptureSpan> captures;
  for (int from = 0; from <= static_cast<int>(text.size()); ++from) {
    for (const ScanAnchors anchors : {ScanAnchors{true, true}, ScanAnchors{false, true},
                                      ScanAnchors{true, false}, ScanAnchors{false, false}}) {
      const auto expected = theirs.find_groups(text, static_cast<std::size_t>(from), anchors);
      const AsciiRegex::Outcome outcome = ours->search(text, from, anchors, captures);
      std::string found = outcome == AsciiRegex::Outcome::found ? "" : "nothing";
      if (outcome == AsciiRegex::Outcome::found)
        for (const CaptureSpan& span : captures) found += fmt::format("[{},{}]", span.start, span.end);
      std::string wanted = expected && !expected->empty() ? "" : "nothing";
      if (expected)
        for (const OnigMatch& span : *expected)
          wanted += span.start < 0 ? "[0,0]" : fmt::format("[{},{}]", span.start, span.end);
      if (found != wanted)
        return fmt::format("from {} (\\A {}, \\G {}): {} where Oniguruma finds {}", from, anchors.text_start,
                           anchors.search_start, found, wanted);
    }
  }
  return "";
}

TEST(AsciiRegex, FindsWhatOnigurumaFinds) {
  const struct {
    std::string_view source;
    std::string_view text;
  } cases[] = {
      // characters, classes, escapes
      {R"(a.c)", "abc a\nc axc"},
      {R"([a-c]+|[^a-c\s]+)", "abcxyz  b-c"},
      {R"([]a]+|[\]\-]+)", "]a-]"},
      {R"([a[b]]+|[x[^\x00-\x7F]]|[^[c]]|[[:digit:][d]]+)", "ab xy c 1d2"},
      {R"([\w.]+@\h+)", "me.you@beef @f"},
      {R"(\s\S\d\D\W)", " x1a! \t9b-"},
      {R"(\x41\u0042\0[\x{43}-\x45]\t)", "AB\0D\t"},
      {R"([[:alpha:]][[:^digit:]][[:punct:]][[:space:]][[:upper:]])", "ab$ X a1! X"},
      {R"(\p{Alpha}\P{Digit}\p{^Space}[\p{Upper}\d])", "ab$!X"},
      {R"([^\x{80}-\x{10FFFF}]+)", "plain ascii"},
      {R"(é|x)", "abx"},
      {R"(a{|a{x}|{)", "a{ {"},
      // alternatives, groups, captures
      {R"((a|ab)(c|bcd)(d*))", "abcd"},
      {R"((?:(a)|b)+)", "abab"},
      {R"((a)|(b)|(c))", "zc"},
      {R"(((a)(b)?)+)", "aab"},
      {R"((?:x|)y)", "y xy"},
      // quantifiers
      {R"(a*?b|a+?c)", "aaac aab"},
      {R"((ab){2,3}?c|(ab)+d)", "abababc ababd"},
      {R"(a{2}b{,2}c{1,}d{0,1})", "aabbccd aac"},
      {R"("(?:[^"\\]++|\\.)*+")", R"(x "a\"b" y)"},
      {R"((?:a|b)*+b)", "aab"},
      {R"(\s+{0,1}x)", "  x x"},
      {R"((a*)?b|(^|x)??(y)|(\s*|z)?+w|(?:^x|(?i:^))?v)", "b ab xy y zw xv"},
      {R"((?>a+)b|(?>(a)|ab)c)", "aab abc"},
      // back-references
      {R"((["'])(.*?)\1|(a)?\3b|(?i)(x)\k<4>\k'4')", R"("a'b" 'c' b ab xXx)"},
      {R"((a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)\12)", "abcdefghijkll"},
      // named groups, numbered with the others
      {R"((a)(?<x>b)(c)\k<x>|(?'y'd)\k'y')", "abcb dd"},
      {R"((?'y'd)\g'y'|(?<z>\((?:[^()]|\g<z>)*\)))", "dd (a(b)c)"},
      {R"((?<g><([^<>]|\g<g>)+>))", "x<K y<K>> z"},
      // calls, recursive ones spanning their outermost run
      {R"((a|b)\g<1>(c)\g'2')", "abcc aacc"},
      {R"((<(?:[^<>]|\g<1>)*>))", "x <a<b<c>>d> <"},
      {R"((a\g<1>?b))", "aabb ab aab"},
      {R"((\[(?:[^]\[]++|\g<1>)*+\]))", "[a[b]c] [x[y]"},
      {R"((\((?:\g<1>|(x)){2}\)))", "((xx)x) (xx)"},
      {R"((?>(x\g<1>?y))|(?=\g<2>)(a))", "xxyy a"},
      {R"(\g<2>(a(b)?))", "aab a"},
      // anchors
      {R"(^a|b$|\Ac|d\z|e\Z)", "a\nb\ncd\ne\n"},
      {R"(^$)", "\n\n"},
      {R"(\Gx|y)", "xxyx"},
      {R"(\bis\b|\Bx\B)", "this is axb"},
      {R"((?:^|\G)\s*(\w+))", "  word next"},
      // look-arounds
      {R"(\w+(?=:)|(?!\d)\w)", "1a key: v"},
      {R"((?=(\w+))\w|(?!(x))y)", "ab y"},
      {R"((?<=\$|->|::)\w+)", "a$b c->d e::f"},
      {R"~((?<!\\)"|(?<=(?:\W|^)for ?\()x)~", R"~(\" " for (x for(x)~"},
      {R"((?<=a{2})b|(?<![a-c])d)", "aab cd d"},
      {R"((?<=a+)b|(?<!\.\s*)x|(?<=^[\t ]*)y|(?<=(?:^|[;{}]|\*/)\s*)z)", "aab .  x x  y ;  z\n\t y */z"},
      {R"((?<=a?b?c)d|(?<=a?|e)f)", "cd abcd f ef"},
      // options
      {R"(a(?i)b|c)", "aB C ac"},
      {R"((?i:select)\s+(?-i:FROM)|(?i)x[a-c])", "SeLeCt FROM selEct from XB"},
      {R"((?i)[^k]+)", "abKkc"},
      {R"((?-im:a(?i-m:b))|(?i-i:c)|(?-x)d|(?-mx)e)", "ab aB AB c C d e"},
      {R"(a(?#note)b|(?:c(?#\)d)e))", "ab ce"},
  };
  for (const auto& c : cases) EXPECT_EQ(difference(c.source, c.text), "") << c.source;
}

TEST(AsciiRegex, ClassesHoldTheCharactersOnigurumasHold) {
  std::vector<std::string> sources = {R"(\w)", R"(\W)", R"(\s)", R"(\S)",     R"(\d)",    R"(\D)",
                                      R"(\h)", R"(\H)", ".",     "(?i)[a-z]", "(?i)[^k]", R"(\b.\B)"};
  for (std::string_view name : {"alpha", "digit", "alnum", "word", "xdigit", "space", "blank", "cntrl",
                                "punct", "graph", "print", "upper", "lower"}) {
    sources.push_back(fmt::format("[[:{}:]]", name));
    sources.push_back(fmt::format("[[:^{}:]]", name));
    sources.push_back(fmt::format(R"(\p{{{}}})", name));
    sources.push_back(fmt::format(R"(\P{{{}}})", name));
  }
  for (std::string_view category : {"L", "Lu", "Ll", "Lt", "Lm", "Lo", "M",  "Mn", "Mc", "Me",
                                    "N", "Nd", "Nl", "No", "P",  "S",  "Sm", "Sc", "Sk", "So"}) {
    sources.push_back(fmt::format(R"(\p{{{}}})", category));
    sources.push_back(fmt::format(R"(\P{{{}}})", category));
  }
  for (const std::string& source : sources)
    for (int c = 0; c < 128; ++c)
      EXPECT_EQ(difference(source, std::string(1, static_cast<char>(c)) + "a"), "") << source << " on " << c;
}

TEST(AsciiRegex, RefusesWhatItDoesNotRead) {
  for (std::string_view source : std::initializer_list<std::string_view>{
           R"(\1(a))",  // back-references to a group not yet closed, or by relative number
           R"((a\1))",
           R"((a)\12)",  // read as a back-reference only with that many groups before it
           R"((a)\k<-1>)",
           R"((a)\g<1>\1)",  // with calls
           R"((a)\g<-1>)",   // calls by relative number, of the whole pattern, by a name not yet seen
           R"(\g<n>(?<n>a))",
           R"((?<n>a)(?<n>b))",  // a name twice, or not a name
           R"((?<1n>a))",
           R"((?<n-m>a))",
           R"(\g<0>a)",
           R"(\g<2>(a))",   // of a group there is not
           R"((a|\g<1>))",  // recursion never ending
           R"((a\g<1>))",
           R"((b*\g<1>|a))",
           R"((\g<2>a)(\g<1>b))",
           R"((a(?!b\g<1>)))",
           R"((a\g<2>)(\g<1>b))",
           R"((?<=\g<1>)(a))",  // a call in a look-behind
           R"((a?)\g<1>)",      // a called group that may match nothing, which we do not follow
           R"((?x) a b)",       // other options
           R"((?m:.))",
           R"(a\Kb)",  // other escapes
           R"(\R|\X)",
           R"((?~ab))",        // absence
           R"((a)(?(1)b|c))",  // condition
           R"((a*)*)",         // a repeated body that may match nothing
           R"((?:^|a)+)",
           R"((?:^|a)?)",  // repeats Oniguruma refuses
           R"((?:(?:(?=a))|b)?)",
           R"((?:(?#c)\b)?)",
           R"(a{2}?)",  // Oniguruma's own readings of these
           R"(a{1,2}+)",
           R"(a**)",
           R"((?i)é)",  // folds beyond ASCII
           R"((?i)\x{17F})",
           R"((?i)[[:upper:]])",
           R"((?i)[\Hq])",  // a complement in a class, ignoring case
           R"((?i)[[:^digit:]])",
           R"((?i)[\p{^Digit}])",
           R"((?<=(a))b)",
           R"((?<=a(?<!b))c)",
           R"((?<=a*(?:b|\Z)))",  // the end of the text in a look-behind
           R"((?<=a?b?|c))",      // optional parts only, in a look-behind
           R"((?<=(?:ab)?c*))",
           R"([a&&b])",  // class operations and nested classes
           R"([a-[b]])",
           R"([[b]-a])",
           R"(a{3,2})",  // invalid
           std::string_view("[0-\0]", 5),
           "(?#\xBC)a",  // not UTF-8
           R"(a\x8F)",
           R"([\x7F-\x8F])",
           "\xF8\x88\x80\x80\x80",
           "\xF7\xAC\xB4\x9B",
           "a\xC1\xBC"
           "b",  // "|" encoded overlong
           R"(()",
           R"())",
           R"(*a)",
           R"([a)",
       })
    EXPECT_FALSE(AsciiRegex::compile(source)) << source;
}

// Backtracking that would never end in time: where the matcher may remember where its nodes
// failed, it tries each at each place once; where it counts repeats, it gives up.
TEST(AsciiRegex, GivesUpOnARunawaySearch) {
  const std::string runaway = std::string(60, 'a') + std::string(60, 'b');
  std::vector<CaptureSpan> captures;
  const auto remembering = AsciiRegex::compile(R"((?:a|a)*(?:b|b)*c)");
  ASSERT_TRUE(remembering);
  EXPECT_EQ(remembering->search(runaway, 0, {}, captures), AsciiRegex::Outcome::none);
  EXPECT_EQ(remembering->search(runaway + "c", 0, {}, captures), AsciiRegex::Outcome::found);
  const auto counting = AsciiRegex::compile(R"((?:a|a){0,100}(?:b|b){0,100}c)");
  ASSERT_TRUE(counting);
  EXPECT_EQ(counting->search(runaway, 0, {}, captures), AsciiRegex::Outcome::gave_up);
  EXPECT_EQ(counting->search("aabbc", 0, {}, captures), AsciiRegex::Outcome::found);
}

}  // namespace
}  // namespace sorvel::highlight
