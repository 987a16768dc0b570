// The grammar engine on small grammars of our own: loops, back-references, includes, budgets, errors.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "highlight/grammar_library.hpp"
#include "highlight/render_block.hpp"

namespace sorvel::highlight {
namespace {

// Makes a library from grammars held in memory, keyed by name. The name serves as display name,
// grammar file and extension, and the scope is "source." plus the name, so "t" is registered as
// source.t; the scopeName in its JSON has to agree.
GrammarLibrary library_of(std::map<std::string, std::string> grammars) {
  std::string registry;
  for (const auto& [name, json] : grammars)
    registry += name + "\t" + name + "\tsource." + name + "\tno\t" + name + "\t-\n";
  auto parsed = Registry::parse(registry);
  EXPECT_TRUE(parsed.has_value());
  // The loader returns pointers into this map, so the map must outlive this function; the lambda's
  // copy of the shared pointer keeps it for as long as the library holds the loader.
  auto files = std::make_shared<std::map<std::string, std::string>>(std::move(grammars));
  return GrammarLibrary(std::move(*parsed), [files](std::string_view name) -> const std::string* {
    auto it = files->find(std::string(name));
    return it == files->end() ? nullptr : &it->second;
  });
}

// Failures come back as words no grammar here produces, so a test can tell a grammar that did not
// load from one that failed while running.
std::string render(GrammarLibrary& library, const char* scope, std::string_view code) {
  Grammar* grammar = library.grammar(scope);
  if (!grammar) return "no grammar";
  auto html = render_block(*grammar, code);
  return html ? *html : "engine error";
}

TEST(HighlightEngine, EmptyMatchesDoNotLoop) {
  auto library = library_of({{"t", R"json({"scopeName":"source.t","patterns":[
      {"match":"(?=b)","name":"empty"},{"begin":"(?=c)","end":"","name":"stuck"},{"match":"a","name":"letter"}]})json"}});
  // Before "b" the first rule matches no text, and at "c" the second opens and closes without
  // taking any. The engine has to step over both characters, leave no empty span and still find
  // the "a" on the next line.
  EXPECT_EQ(
      render(library, "source.t", "abc\nab"),
      "<span class=\"source t\"><span class=\"letter\">a</span>bc\n<span class=\"letter\">a</span>b</span>");
}

TEST(HighlightEngine, EndOfTextNeverMatchesBeforeTheLineBreak) {
  // Each line is scanned with its line break, which "\z" must not match after, as in the reference;
  // an escaped "\\z" is no anchor.
  auto library = library_of({{"t", R"json({"scopeName":"source.t","patterns":[
      {"match":"a\\n\\z","name":"never"},{"match":"b\\\\z","name":"escaped"},{"match":"c$","name":"eol"}]})json"}});
  // The JSON "b\\\\z" reaches the engine as the pattern b\\z, which matches the three characters
  // b, backslash and z.
  EXPECT_EQ(render(library, "source.t", "a\nb\\z\nc\n"),
            "<span class=\"source t\">a\n<span class=\"escaped\">b\\z</span>\n<span class=\"eol\">c</span>\n</span>");
}

TEST(HighlightEngine, EndPatternUsesBeginCaptures) {
  auto library = library_of({{"t", R"json({"scopeName":"source.t","patterns":[
      {"begin":"<<(\\S+)","end":"^\\1$","name":"string.heredoc"}]})json"}});
  // The end pattern becomes ^A.B$ once "A.B" is captured, so the line "A" does not close the
  // block. The line break after the closing line is already outside the span.
  EXPECT_EQ(render(library, "source.t", "<<A.B\nA\nA.B\nx\n"),
            "<span class=\"source t\"><span class=\"string heredoc\">&lt;&lt;A.B\nA\nA.B</span>\nx\n</span>");
}

TEST(HighlightEngine, IncludesRepositorySelfAndOtherGrammars) {
  auto library = library_of({
      {"outer", R"json({"scopeName":"source.outer","patterns":[{"include":"#block"}],"repository":{
          "block":{"begin":"\\{","end":"\\}","name":"meta.block","patterns":[{"include":"$self"},{"include":"source.inner"}]}}})json"},
      {"inner",
       R"json({"scopeName":"source.inner","patterns":[{"match":"\\d+","name":"constant.numeric"}]})json"},
  });
  // The inner braces are matched through $self, which starts again from the outer grammar's own
  // patterns, and the digits through source.inner, found in the library by its scope.
  EXPECT_EQ(
      render(library, "source.outer", "{1{2}}"),
      "<span class=\"source outer\"><span class=\"meta block\">{<span class=\"constant numeric\">1</span>"
      "<span class=\"meta block\">{<span class=\"constant numeric\">2</span>}</span>}</span></span>");
}

TEST(HighlightEngine, WhileRulesAndCapturePatterns) {
  auto library = library_of({{"t", R"json({"scopeName":"source.t","patterns":[
      {"begin":"^>","while":"^>","name":"quote","patterns":[{"match":"(\\w+)=(\\w+)","captures":{
          "1":{"name":"key"},"2":{"patterns":[{"match":"\\d","name":"digit"}]}}}]}]})json"}});
  // The while pattern is tried again at the start of each line; "c" fails it, so the quote closes
  // there, after the line break of the line before. The second capture is "x1", and its own
  // patterns mark only the digit.
  EXPECT_EQ(render(library, "source.t", ">a=x1\n>b\nc\n"),
            "<span class=\"source t\"><span class=\"quote\">&gt;<span class=\"key\">a</span>=x"
            "<span class=\"digit\">1</span>\n&gt;b\n</span>c\n</span>");
}

TEST(HighlightEngine, StepBudgetEndsHighlightingForTheRestOfTheBlock) {
  auto library = library_of({{"t", R"json({"scopeName":"source.t","patterns":[
      {"match":"ok","name":"word"},{"match":"(a|aa){1,100}c","name":"slow"}]})json"}});
  // Sixty letters can be split into "a" and "aa" in a huge number of ways, and "!" keeps the "c"
  // out of reach of them all, so the slow pattern runs into this small limit.
  set_scan_step_limits(10'000, 10'000);
  // Holds every literal the pattern needs, so that only the step limit stops the search.
  const std::string slow_line = std::string(60, 'a') + "!c";
  const std::string html = render(library, "source.t", "ok\n" + slow_line + "\nok 'q'\n");
  // The limits outlast this test, so they are raised again before the check; later tests would
  // otherwise run under the small ones.
  set_scan_step_limits(1'000'000, 20'000'000);
  // The source span closes before the slow line, and from there on all is plain: even the "ok" in
  // the third line, which would match at once, gets no span.
  EXPECT_EQ(html,
            "<span class=\"source t\"><span class=\"word\">ok</span>\n</span>" + slow_line + "\nok 'q'\n");
}

TEST(HighlightEngine, RepeatedLinesFollowTheirState) {
  auto library = library_of({{"t", R"json({"scopeName":"source.t","patterns":[
      {"begin":"\\(","end":"\\)","name":"group","patterns":[{"match":"x","name":"inner"}]},
      {"match":"x","name":"outer"}]})json"}});
  // The same line text again, in the same state and in another one: each keeps spans of its own.
  EXPECT_EQ(render(library, "source.t", "x (\nx\nx\n)\nx\nx\n"),
            "<span class=\"source t\"><span class=\"outer\">x</span> <span class=\"group\">(\n"
            "<span class=\"inner\">x</span>\n<span class=\"inner\">x</span>\n)</span>\n"
            "<span class=\"outer\">x</span>\n<span class=\"outer\">x</span>\n</span>");
}

TEST(HighlightEngine, InvalidPatternIsAnEngineError) {
  auto library = library_of(
      {{"t", R"json({"scopeName":"source.t","patterns":[{"match":"(unclosed","name":"x"}]})json"}});
  // The grammar itself loads, since its JSON is sound; the bad pattern shows only when a block is
  // rendered.
  EXPECT_EQ(render(library, "source.t", "text\n"), "engine error");
}

TEST(HighlightEngine, UnreadableGrammarIsUnknown) {
  auto library = library_of({{"t", "{not json"}});
  // Being listed in the registry is not enough: JSON that cannot be parsed gives nullptr, as an
  // unknown scope would.
  EXPECT_EQ(library.grammar("source.t"), nullptr);
}

}  // namespace
}  // namespace sorvel::highlight
