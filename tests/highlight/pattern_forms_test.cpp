// The forms for ASCII text leave out what classes hold beyond ASCII: every class, escape and
// boundary must still decide each ASCII character, and each pair of them, as the source does.
#include <gtest/gtest.h>

#include <string>

#include "highlight/lowered_pattern.hpp"
#include "highlight/pattern_forms.hpp"
#include "onig_pattern.hpp"

namespace sorvel::highlight {
namespace {

TEST(PatternForms, AsciiTextFormsDecideEveryAsciiCharacterAsTheSource) {
  const std::string_view sources[] = {
      R"(\w)",
      R"(\W)",
      R"(\d)",
      R"(\D)",
      R"(\s)",
      R"(\S)",
      R"(\h)",
      R"(\H)",
      R"(a\b)",
      R"(\B.)",
      R"([^\w\s])",
      R"([[:alpha:]_$][[:alnum:]_$]*)",
      "[[:^alpha:]]",
      "[[:digit:]]",
      "[[:xdigit:]]",
      "[[:space:]]",
      "[[:blank:]]",
      "[[:punct:]]",
      "[[:graph:]]",
      "[[:print:]]",
      "[[:cntrl:]]",
      "[[:word:]]",
      "[[:upper:]]",
      "[[:lower:]]",
      "[[:ascii:]]",
      R"(\p{Alpha})",
      R"(\p{Word})",
      R"(\p{Alnum})",
      R"(\P{Space})",
      R"(\p{Punct})",
      // POSIX brackets the form writes as ASCII ranges, alone, among other members, nested, negated.
      "[[:alnum:][:blank:][:cntrl:]]",
      "[[:graph:]&&[^[:print:]]]",
      "[x[:space:]y[:word:]-]",
      "[^[:alpha:][:digit:]]",
      "[[:^upper:][:xdigit:]]",
      "[[:ascii:]&&[:punct:]]",
      "[]x[:alpha:]]",
      // Not POSIX brackets: outside a class, inside a comment, after "\c", with a name Oniguruma
      // does not know.
      "[:alpha:]",
      "(?#[)[:digit:]",
      R"((?#\)[)[:digit:])",
      R"(\c[[:digit:]])",
      "[_[:a\x7flph[:alnum:]]]",
      // Case-insensitive, where a class may reach an ASCII letter through a character beyond
      // ASCII that folds to it (the long s, the Kelvin sign).
      R"((?i)[[:upper:]])",
      R"((?i)[[:lower:]]s)",
      R"((?i)[^\W\d])",
      R"((?i)\w+k)",
      R"((?i)[[:^lower:]])",
      R"((?i)[^[:upper:]])",
      R"((?i)[[:punct:]a])",
      // A byte beyond ASCII written as "\xHH", where Oniguruma reads bytes; and a character beyond
      // ASCII in a class with \W, ignoring case.
      R"((?i)[\W\xFF])",
      R"((?i)[\W\x{F0}])",
      R"((?i:[\Wð]))",
  };
  std::string pairs;  // every ASCII character, then every pair, one per line
  for (int a = 1; a < 128; ++a) {
    for (int b = 0; b < 128; ++b) {
      pairs += static_cast<char>(a);
      if (b > 0) pairs += static_cast<char>(b);
      pairs += '\n';
    }
  }
  std::string lowered_pairs;
  lower_ascii(pairs, lowered_pairs);
  for (std::string_view source : sources) {
    const OnigPattern original(source), ascii_text(source, PatternForm::ascii_text),
        lowered(source, PatternForm::lowered);
    ASSERT_TRUE(original.compiled() && ascii_text.compiled()) << source;
    int differences = 0;
    for (std::size_t line = 0, next; line < pairs.size(); line = next + 1) {
      next = pairs.find('\n', line);
      const std::string_view text = std::string_view(pairs).substr(line, next - line);
      const std::string_view lowered_text = std::string_view(lowered_pairs).substr(line, next - line);
      const OnigMatch found = original.find(text, 0);
      if (ascii_text.find(text, 0) != found) ++differences;
      if (lowered.compiled() && lowered.find(lowered_text, 0) != found) ++differences;
    }
    EXPECT_EQ(differences, 0) << source;
  }
}

}  // namespace
}  // namespace sorvel::highlight
