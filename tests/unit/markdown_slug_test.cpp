/*
 * Checks slugify_heading against a table of headings and their exact slugs.
 */
#include <gtest/gtest.h>

#include "markdown/slug.hpp"

namespace sorvel {
namespace {

TEST(SlugifyHeading, Table) {
  // Runs of spaces, hyphens and underscores become one hyphen, and none stays at either end. The
  // \xff literal is split because a following b would be read as another hex digit.
  const std::pair<const char*, const char*> cases[] = {
      {"Getting Started", "getting-started"},
      {"Q&A: Part 2", "qa-part-2"},
      {"What's new?", "whats-new"},
      {"1.2 Intro", "12-intro"},
      {"snake_case name", "snake-case-name"},
      {"安装 指南", "安装-指南"},
      {"安装\u3000指南", "安装指南"},
      {"Ünïcode ÄÖ", "ünïcode-äö"},
      {"!!!", "section"},
      {"", "section"},
      {"  -a -- b_-_c-  ", "a-b-c"},
      {"Tab\there", "tab-here"},
      {"İstanbul", "i\u0307stanbul"},
      {"ΣΟΦΙΑ", "σοφια"},
      {"Ⅻ ½ ٣", "ⅻ-½-٣"},
      {"emoji 🎉 ok", "emoji-ok"},
      {"a\xff"
       "b",
       "ab"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(slugify_heading(text), slug) << text;
}

}  // namespace
}  // namespace sorvel
