// Every pattern of every built-in grammar: what was packed with it is what its source gives; and,
// against Oniguruma itself on every line of the fixture files, a line its literals rule out holds
// no match, its guard finds a match on every line where it finds one, its form for ASCII text
// finds on an ASCII line exactly the match the pattern finds there, and so does its lower-case
// form on the lower-cased line; and our own matcher, where it reads a source, finds there the match
// and the captures Oniguruma finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "highlight/ascii_folding.hpp"
#include "highlight/ascii_regex.hpp"
#include "highlight/builtin_library.hpp"
#include "highlight/guard_pattern.hpp"
#include "highlight/literal_prefilter.hpp"
#include "highlight/lowered_pattern.hpp"
#include "highlight/pattern_form_sources.hpp"
#include "highlight/pattern_forms.hpp"
#include "highlight/pattern_syntax.hpp"
#include "highlight/regex_source.hpp"
#include "onig_pattern.hpp"

namespace sorvel::highlight {
namespace {

// Of the built-in sources Oniguruma compiles, how many per thousand our matcher reads, at the least:
// 14 527 of 15 001 when this was written.
constexpr int kLeastPerMilleOursReads = 968;

struct Line {
  std::string text;
  std::string lowered;
  bool ascii = true;
};

std::vector<Line> fixture_lines() {
  std::vector<Line> lines;
  for (const auto& file :
       std::filesystem::directory_iterator(SORVEL_SOURCE_DIR "/tests/highlight/fixtures")) {
    std::ifstream in(file.path());
    for (std::string text; std::getline(in, text);) {
      Line line{text + "\n"};
      for (char c : line.text) line.ascii = line.ascii && static_cast<unsigned char>(c) < 0x80;
      lower_ascii(line.text, line.lowered);
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::set<std::string> builtin_sources() {
  auto library = load_builtin_library();
  std::set<std::string> sources;
  for (const SyntaxEntry& entry : library->registry().entries()) {
    const RawGrammar* grammar = entry.grammar.empty() ? nullptr : library->raw_grammar(entry.scope);
    if (!grammar) continue;
    for (const RawRule& rule : grammar->rule_storage.all())
      for (std::string_view written : {rule.match(), rule.begin(), rule.end(), rule.while_()})
        if (!written.empty()) sources.insert(regex_source(written));
  }
  return sources;
}

TEST(BuiltinPatterns, WhatWasPackedIsWhatTheSourcesGive) {
  auto library = load_builtin_library();
  auto described = [](const std::optional<LiteralPrefilter>& prefilter) {
    return prefilter ? prefilter->describe() : std::vector<std::string>{"none"};
  };
  auto same = [](const std::optional<FormText>& packed, const std::optional<FormSource>& worked_out) {
    return packed.has_value() == worked_out.has_value() &&
           (!packed ||
            (packed->text == worked_out->text && packed->ascii_folding == worked_out->ascii_folding));
  };
  int checked = 0;
  for (const SyntaxEntry& entry : library->registry().entries()) {
    const RawGrammar* grammar = entry.grammar.empty() ? nullptr : library->raw_grammar(entry.scope);
    if (!grammar) continue;
    for (const RawRule& rule : grammar->rule_storage.all()) {
      for (RawRule::Text which : {RawRule::kMatch, RawRule::kBegin, RawRule::kEnd, RawRule::kWhile}) {
        if (rule.text(which).empty()) continue;
        const std::string source = regex_source(rule.text(which));
        const auto* packed = grammar->tables.packed_pattern(rule.texts[which]);
        const std::string_view prefilter = grammar->tables.packed_prefilter(rule.texts[which]);
        const std::optional<PackedForms> forms = grammar->tables.packed_forms(rule.texts[which]);
        ASSERT_TRUE(packed && forms && !prefilter.empty()) << entry.scope << ": " << source;
        ASSERT_EQ(grammar->tables.texts[packed->source], source) << entry.scope;
        ASSERT_EQ(packed->back_references, has_back_references(source)) << entry.scope << ": " << source;
        ASSERT_EQ(described(LiteralPrefilter::of(source, prefilter)), described(LiteralPrefilter::of(source)))
            << entry.scope << ": " << source;
        ASSERT_TRUE(same(forms->ascii_text, ascii_text_source(source))) << entry.scope << ": " << source;
        ASSERT_EQ(forms->lowered, lowered_source(source)) << entry.scope << ": " << source;
        ASSERT_TRUE(same(forms->guard, guard_source(source))) << entry.scope << ": " << source;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 10'000);
}

// Whether our matcher finds in `text` the match and captures Oniguruma finds; true where either
// gives up.
bool same_match(const AsciiRegex& ours, const OnigPattern& original, std::string_view text) {
  std::vector<CaptureSpan> captures;
  const AsciiRegex::Outcome outcome = ours.search(text, 0, {}, captures);
  const std::optional<std::vector<OnigMatch>> groups = original.find_groups(text, 0);
  if (outcome == AsciiRegex::Outcome::gave_up || !groups) return true;
  if (outcome == AsciiRegex::Outcome::none || groups->empty())
    return outcome == AsciiRegex::Outcome::none && groups->empty();
  if (captures.size() != groups->size()) return false;
  for (std::size_t i = 0; i < captures.size(); ++i) {
    const OnigMatch& group = (*groups)[i];
    const CaptureSpan expected = group.start < 0 ? CaptureSpan{} : CaptureSpan{group.start, group.end};
    if (captures[i].start != expected.start || captures[i].end != expected.end) return false;
  }
  return true;
}

TEST(BuiltinPatterns, FasterFormsAgreeWithOniguruma) {
  const std::vector<Line> lines = fixture_lines();
  const std::set<std::string> sources = builtin_sources();
  ASSERT_GT(lines.size(), 500u);
  ASSERT_GT(sources.size(), 10'000u);
  int disagreements = 0;
  int refused_guards = 0;  // Oniguruma refuses a few sources' guards, which then go unused
  int compiled = 0;
  int read_by_ours = 0;
  auto report = [&](const std::string& source, const std::string& what, const Line& line) {
    if (++disagreements <= 5) ADD_FAILURE() << what << ": " << source << "\non: " << line.text;
  };
  for (const std::string& source : sources) {
    const OnigPattern original(source);
    const std::optional<AsciiRegex> ours = AsciiRegex::compile(source);
    if (!original.compiled()) {
      if (ours) report(source, "our matcher reads what Oniguruma refuses", lines[0]);
      continue;
    }
    ++compiled;
    if (ours) ++read_by_ours;
    if (!read_pattern(source)) report(source, "the pattern reader refuses what Oniguruma compiles", lines[0]);
    const auto prefilter = LiteralPrefilter::of(source);
    const OnigPattern ascii_text(source, PatternForm::ascii_text);
    const OnigPattern lowered(source, PatternForm::lowered);
    const std::optional<std::string> guard_source = guard_pattern(source);
    const OnigPattern guard(guard_source.value_or(""), PatternForm::ascii_text);
    if (guard_source && !guard.compiled()) ++refused_guards;
    if (!ascii_text.compiled()) report(source, "form for ASCII text does not compile", lines[0]);
    if (!lowered.compiled() && ascii_folding_suffices(source) && lowered_pattern(source))
      report(source, "lower-case form does not compile", lines[0]);
    for (const Line& line : lines) {
      const OnigMatch found = original.find(line.text, 0);
      if (prefilter && !prefilter->may_match(line.text, line.ascii, 0) && found.start >= 0)
        report(source, "ruled out a line it matches", line);
      // A guard that runs out of steps is dropped for its pattern: only a search it completes counts.
      if (line.ascii && guard_source && guard.compiled() && found.start >= 0) {
        const std::optional<OnigMatch> guarded = guard.find_in_steps(line.text, 0);
        if (guarded && guarded->start < 0) report(source, "guard finds nothing on a line it matches", line);
      }
      if (!line.ascii) continue;
      if (ascii_text.find(line.text, 0) != found)
        report(source, "form for ASCII text matches elsewhere", line);
      if (lowered.compiled() && lowered.find(line.lowered, 0) != found)
        report(source, "lower-case form matches elsewhere", line);
      if (ours && !same_match(*ours, original, line.text))
        report(source, "our matcher matches elsewhere", line);
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_LT(refused_guards, 20);
  // A matcher that reads fewer sources would agree all the same, and leave them to Oniguruma.
  EXPECT_GE(read_by_ours * 1000, compiled * kLeastPerMilleOursReads)
      << "our matcher reads " << read_by_ours << " of " << compiled << " sources";
}

}  // namespace
}  // namespace sorvel::highlight
