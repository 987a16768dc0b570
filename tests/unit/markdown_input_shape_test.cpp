// The scan before parsing leaves ordinary documents alone and catches the shapes the parser would
// take more than linear time on.
#include <gtest/gtest.h>

#include <string>

#include "markdown/input_shape.hpp"
#include "markdown/render.hpp"

namespace sorvel {
namespace {

std::string repeat(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.append(unit);
  return text;
}

TEST(InputShape, TablesStayTablesUnlessARowOrThePaddingRunsAway) {
  const std::string row_of_128 = repeat("a|", 127) + "a\n", delimiters_of_128 = repeat("-|", 127) + "-\n";
  const std::pair<std::string, bool> cases[] = {
      {"| a | b |\n|---|:-:|\n| 1 | 2 |\n", true},
      {"a|b\n-|-\n" + repeat("1|2\n", 5000), true},
      {row_of_128 + delimiters_of_128 + repeat(row_of_128, 10), true},
      {"Title\n---\n\nText | with | pipes\n", true},
      {"`a|b`\n\n" + repeat("\\|", 1000) + "\n-|-\n", true},  // escaped pipes are no cells
      {"a|" + row_of_128 + delimiters_of_128, false},         // 129 cells in the header
      {"a|b\n-|-\n" + repeat("|", 300) + "\n", false},        // a body row far too wide
      {repeat("|", 300'000) + "\n|-\n", false},
      {"x\n" + delimiters_of_128 + repeat("x\n", 5000), false},  // every row padded to 128 cells
      {"x\n" + delimiters_of_128 + repeat("x\n", 5000) + "\n" + row_of_128, false},
  };
  for (const auto& [text, linear] : cases)
    EXPECT_EQ(tables_parse_in_linear_time(text), linear) << text.substr(0, 60);
}

TEST(InputShape, OnlyParagraphsWhoseImageOpenersRunAwayLoseTheirImages) {
  EXPECT_FALSE(without_runaway_image_openers("![a](b.png) and [![badge](c.svg)](d)\n"));
  EXPECT_FALSE(without_runaway_image_openers(repeat("[![badge](c.svg)](d) ", 5000)));
  EXPECT_FALSE(without_runaway_image_openers(repeat("![", 30) + repeat("[]()", 30)));

  const std::string runaway = repeat("![[]()", 20'000);
  const std::string text = "![kept](a.png)\n\n" + runaway + "\n\nafter ![kept](b.png)\n";
  const auto defused = without_runaway_image_openers(text);
  ASSERT_TRUE(defused);
  EXPECT_EQ(*defused, "![kept](a.png)\n\n" + repeat("!\\[[]()", 20'000) + "\n\nafter ![kept](b.png)\n");
  // The page shows the same characters, with no image made of them.
  const std::string html =
      render_markdown(repeat("![[]()", 3000) + repeat("![", 5000), std::nullopt, std::nullopt).html;
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("![<a href=\"\"></a>"), std::string::npos);
}

}  // namespace
}  // namespace sorvel
