// The engine's faster forms give what the plain ones give: packed grammars against their JSON,
// ASCII-only case folding and merged alternations against full folding, and packed data that is
// broken.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "highlight/alternation_factoring.hpp"
#include "highlight/ascii_folding.hpp"
#include "highlight/grammar_library.hpp"
#include "highlight/packed_grammar.hpp"
#include "highlight/render_block.hpp"

namespace sorvel::highlight {
namespace {

// Rules of every kind: captures with patterns, nested repositories, begin/while, back-references,
// end pattern last, injections and includes of the grammar itself; rules that only name scopes,
// some alike, which the packed form keeps once.
constexpr std::string_view kGrammar = R"json({"scopeName":"source.t","injectionSelector":"L:source.t",
  "patterns":[{"include":"#block"},{"include":"#word"},
    {"begin":"^>","while":"^>","name":"quote","patterns":[{"include":"#word"}]},
    {"begin":"<<(\\w+)","end":"^\\1$","name":"heredoc","applyEndPatternLast":1,"patterns":[{"match":"x","name":"x"}]},
    {"match":"(\\d+)(\\.\\d+)?","captures":{"1":{"name":"int"},"2":{"patterns":[{"match":"\\d","name":"frac"}]}}},
    {"match":"(=)(=)","captures":{"1":{"name":"open"},"2":{"name":"int"}}},
    {"match":"(#)(\\w+)(?=(\\s)(\\w))","name":"tag.$2","captures":{"1":{"name":"hash"}}}],
  "repository":{
    "block":{"begin":"\\{","end":"\\}","name":"block","beginCaptures":{"0":{"name":"open"}},
      "endCaptures":{"0":{"name":"open","contentName":"c"}},
      "patterns":[{"include":"$self"}],"repository":{"inner":{"match":"in","name":"inner"}}},
    "word":{"match":"(?i)\\bsk\\b","name":"word"}},
  "injections":{"L:block":{"patterns":[{"match":"!","name":"bang"}]}}})json";

// No nested repositories: rules that only include another are alike wherever they stand, and
// the packed form keeps one of each.
constexpr std::string_view kFlatGrammar = R"json({"scopeName":"source.t",
  "patterns":[{"include":"#a"},{"include":"#b"},{"include":"#word"},{"include":"#a"}],
  "repository":{
    "a":{"include":"#number"},
    "b":{"begin":"\\(","end":"\\)","name":"group","patterns":[{"include":"#number"},{"include":"$self"}]},
    "number":{"match":"\\d+","name":"number"},
    "word":{"match":"[a-z]+","name":"word","captures":{"0":{"name":"letters"}}}}})json";

GrammarLibrary library_of(std::string grammar_file) {
  auto registry = Registry::parse("t\tt\tsource.t\tno\tt\t-\n");
  EXPECT_TRUE(registry.has_value());
  auto file = std::make_shared<std::string>(std::move(grammar_file));
  return GrammarLibrary(std::move(*registry), [file](std::string_view) { return file.get(); });
}

std::string render(GrammarLibrary& library, std::string_view code) {
  Grammar* grammar = library.grammar("source.t");
  if (!grammar) return "no grammar";
  auto html = render_block(*grammar, code);
  return html ? *html : "engine error";
}

std::string packed(std::string_view grammar = kGrammar) {
  auto raw = parse_raw_grammar(grammar);
  EXPECT_TRUE(raw.has_value());
  return pack_raw_grammar(**raw);
}

TEST(HighlightForms, PackedGrammarHighlightsAsItsJson) {
  const struct {
    std::string_view grammar;
    std::string code;
    std::string_view expected;  // a scope the code must show
  } cases[] = {
      {kGrammar, "{ sk! 12.34 { in } == }\n> SK\n> x\n<<END\nx 1\nEND\ny\n", "heredoc"},
      {kGrammar, "1.5\n", "frac"},
      {kGrammar, "#xy z\n", "tag xy"},
      {kFlatGrammar, "ab 12 (3 (cd 4)) 5\n", "group"},
  };
  for (const auto& c : cases) {
    const std::string packed_file = packed(c.grammar);
    auto raw_from_packed = unpack_raw_grammar(packed_file);
    ASSERT_TRUE(raw_from_packed.has_value());
    EXPECT_LT((*raw_from_packed)->rule_storage.size(), (*parse_raw_grammar(c.grammar))->rule_storage.size());
    auto from_json = library_of(std::string(c.grammar));
    auto from_packed = library_of(packed_file);
    const std::string html = render(from_json, c.code);
    EXPECT_NE(html.find(c.expected), std::string::npos) << html;
    EXPECT_EQ(render(from_packed, c.code), html);
  }
}

TEST(HighlightForms, PackedPatternsCaptureOnlyTheGroupsRulesRead) {
  constexpr std::string_view kGrammarText = R"json({"scopeName":"source.t","patterns":[
    {"match":"(a)(b)(c)","captures":{"1":{"name":"one"}}},
    {"match":"(d)(e)(f)(g)","name":"x.$2","captures":{"1":{"name":"y.${3:/downcase}"}}},
    {"match":"(h)(i)","captures":{"1":{"name":"one"}}},
    {"match":"(h)(i)","captures":{"2":{"name":"two"}}},
    {"begin":"(j)(k)(l)","end":"\\2"},
    {"begin":"(m)(n)","while":"(o)(p)","whileCaptures":{"1":{"name":"w"}}},
    {"match":"(?<q>q)(r)"}]})json";
  auto raw = unpack_raw_grammar(packed(kGrammarText));
  ASSERT_TRUE(raw.has_value());
  std::set<std::string_view> patterns;
  for (const RawRule& rule : (*raw)->rule_storage.all())
    for (RawRule::Text which : {RawRule::kMatch, RawRule::kBegin, RawRule::kEnd, RawRule::kWhile})
      if (!rule.text(which).empty()) patterns.insert(rule.text(which));
  const std::set<std::string_view> expected{
      "(a)(?:b)(?:c)", "(d)(e)(f)(?:g)",
      "(h)(i)",                // one text, read by two rules: as far as either reads
      "(j)(k)(?:l)",   "\\2",  // an end pattern reads its begin match
      "(?:m)(?:n)",    "(o)(?:p)",
      "(?<q>q)(r)",  // named groups: kept as written
  };
  EXPECT_EQ(patterns, expected);
}

TEST(HighlightForms, BrokenPackedGrammarIsAnErrorNotACrash) {
  const std::string data = packed();
  ASSERT_TRUE(unpack_raw_grammar(data).has_value());
  for (std::size_t length = 0; length < data.size(); length += 7)
    EXPECT_FALSE(unpack_raw_grammar(data.substr(0, length)).has_value()) << length;
  std::string trailing = data + "x";
  EXPECT_FALSE(unpack_raw_grammar(trailing).has_value());
  // A library given broken data knows no grammar for the scope.
  auto library = library_of(data.substr(0, data.size() / 2));
  EXPECT_EQ(library.grammar("source.t"), nullptr);
}

TEST(HighlightForms, CaseFoldingBeyondAsciiStillApplies) {
  auto library = library_of(std::string(kGrammar));
  // U+017F (long s) folds to "s" and U+212A (Kelvin sign) to "k": lines holding them match as in
  // full Unicode folding, ASCII lines by ASCII folding.
  const std::string html = render(library, "sK\n\xC5\xBF\xE2\x84\xAA\nsq\n");
  EXPECT_EQ(
      html,
      "<span class=\"source t\"><span class=\"word\">sK</span>\n<span class=\"word\">\xC5\xBF\xE2\x84\xAA"
      "</span>\nsq\n</span>");
}

TEST(HighlightForms, MergedKeywordListsMatchAsWrittenOnEveryLine) {
  auto library = library_of(R"json({"scopeName":"source.t","patterns":[
      {"match":"(?i)\\b(ss|st|su|sv|sw|sx|sy|sz|t)\\b","name":"kw"}]})json");
  // "\u00DF" folds to "ss" only under full Unicode folding, which its line gets.
  EXPECT_EQ(render(library, "SS sz t sq\n\xC3\x9F\n"),
            "<span class=\"source t\"><span class=\"kw\">SS</span> <span class=\"kw\">sz</span> "
            "<span class=\"kw\">t</span> sq\n<span class=\"kw\">\xC3\x9F</span>\n</span>");
}

TEST(HighlightForms, OnlyPlainWordAlternationsAreMerged) {
  const std::map<std::string, std::string> cases = {
      {"(abc|abd|b1|b2|c|cd|ce|cf)", "(a(?:bc|bd)|b(?:1|2)|c(?:|d|e|f))"},
      {"\\b(?:aa|ab|ac|ad|ae|af|ag|ah)x", "\\b(?:a(?:a|b|c|d|e|f|g|h))x"},
      {"(aa(x|y)|ab|ac|ad|ae|af|ag|ah)", "(a(?:a(x|y)|b|c|d|e|f|g|h))"},
      {"[(|](aa|ab|ac|ad|ae|af|ag|ah)", "[(|](a(?:a|b|c|d|e|f|g|h))"},
      {"(?:-a|-b|-c|-d|-e|-f|-g|-h)", "(?:-(?:a|b|c|d|e|f|g|h))"},
      // Left as written: too few, too varied, quantified or escaped first characters, look-arounds,
      // extended mode.
      {"(aa|ab|ac|ad|ae|af|ag)", "(aa|ab|ac|ad|ae|af|ag)"},
      {"(aa|bb|cc|dd|ee|ff|gg|hh)", "(aa|bb|cc|dd|ee|ff|gg|hh)"},
      {"(a?a|ab|ac|ad|ae|af|ag|ah)", "(a?a|ab|ac|ad|ae|af|ag|ah)"},
      {"(\\da|\\db|\\dc|\\dd|\\de|\\df|\\dg|\\dh)", "(\\da|\\db|\\dc|\\dd|\\de|\\df|\\dg|\\dh)"},
      {"(.a|.b|.c|.d|.e|.f|.g|.h)", "(.a|.b|.c|.d|.e|.f|.g|.h)"},
      {"(?=aa|ab|ac|ad|ae|af|ag|ah)", "(?=aa|ab|ac|ad|ae|af|ag|ah)"},
      {"(?x)(aa|ab|ac|ad|ae|af|ag|ah)", "(?x)(aa|ab|ac|ad|ae|af|ag|ah)"},
      // An option group reaches across the bars after it: "a(?i)a|b|…" is "a(?i:a|b|…)".
      {"(a(?i)a|b|c|d|e|f|g|h|ab|ac)", "(a(?i)a|b|c|d|e|f|g|h|ab|ac)"},
      {"(aa|ab|ac|ad|ae|af|ag|a((?i)h))", "(a(?:a|b|c|d|e|f|g|((?i)h)))"},  // but not out of its own
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(factor_alternations(source), expected) << source;
}

TEST(HighlightForms, AsciiFoldingOnlyForCaseInsensitiveAsciiPatterns) {
  const std::map<std::string, bool> cases = {
      {"(?i)select|from", true}, {"\\b(?i:select)\\b", true}, {"(?im-x)[a-z_]+\\x41\\u0042\\x{43}", true},
      {"select", false},         {"(?x) a b", false},         {"(?i)caf\xC3\xA9", false},
      {"(?i)\\x{e9}", false},    {"(?i)\\xE9", false},        {"(?i)\\u00e9", false},
      {"(?i)\\p{Lu}", false},    {"(?i)\\P{L}", false},       {"(?i)\\351", false},
      {"(?i)\\o{351}", false},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(ascii_folding_suffices(source), expected) << source;
}

}  // namespace
}  // namespace sorvel::highlight
