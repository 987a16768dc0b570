// Which sources are plain text, found without Oniguruma, and that Oniguruma finds each of them
// exactly where a plain search does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "highlight/regex_source.hpp"
#include "onig_pattern.hpp"

namespace sorvel::highlight {
namespace {

// Each source goes through literal_text, and those found to be plain text are then searched for
// with both Oniguruma and std::string::find.
TEST(LiteralText, OnlySourcesThatAreNothingButText) {
  const struct {
    std::string_view source;
    // The characters the source stands for, with escapes resolved; nullopt where it must be
    // refused.
    std::optional<std::string_view> text;
  } cases[] = {
      {",", ","},
      {"=>", "=>"},
      {R"(\{)", "{"},
      {R"(\*/)", "*/"},
      {R"(\.\.\.)", "..."},
      {R"(a\\b)", R"(a\b)"},
      {"typedef", "typedef"},
      {"<!--", "<!--"},
      {"# note", "# note"},
      {"", std::nullopt},
      {"a.b", std::nullopt},  // any character
      {"a|b", std::nullopt},
      {"x+", std::nullopt},
      {"(a)", std::nullopt},
      {"[a]", std::nullopt},
      {"a{2}", std::nullopt},
      {"^a", std::nullopt},
      {"a$", std::nullopt},
      {R"(\n)", std::nullopt},  // escapes of letters and digits mean more
      {R"(\b)", std::nullopt},
      {R"(\1)", std::nullopt},
      {R"(\)", std::nullopt},
      {"caf\xc3\xa9", std::nullopt},  // beyond ASCII
      {"a\tb", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> text = literal_text(c.source);
    EXPECT_EQ(text.has_value(), c.text.has_value()) << c.source;
    // A disagreement is already reported above, and there is no text to search for.
    if (!text || !c.text) continue;
    EXPECT_EQ(*text, *c.text) << c.source;
    const OnigPattern pattern(c.source);
    ASSERT_TRUE(pattern.compiled()) << c.source;
    // The text stands twice, so a start past the first copy must find the second. For "=>" the
    // line is "x => y =>" and a newline: starts 0 to 2 give {2, 4}, 3 to 7 give {7, 9}, 8 to 10 no
    // match.
    const std::string line = "x " + *text + " y " + *text + "\n";
    // The end of the line is a valid start too, where nothing can be found.
    for (std::size_t from = 0; from <= line.size(); ++from) {
      const std::size_t at = line.find(*text, from);
      const OnigMatch expected = at == std::string::npos
                                     ? OnigMatch{}
                                     : OnigMatch{static_cast<int>(at), static_cast<int>(at + text->size())};
      EXPECT_EQ(pattern.find(line, from), expected) << c.source << " from " << from;
    }
  }
}

}  // namespace
}  // namespace sorvel::highlight
