#include <gtest/gtest.h>

#include "util/text.hpp"

namespace sorvel {
namespace {

TEST(Text, EscapeHtmlKeepsSingleQuotes) {
  EXPECT_EQ(escape_html(R"(<a href="x">'&'</a>)"), "&lt;a href=&quot;x&quot;&gt;'&amp;'&lt;/a&gt;");
  EXPECT_EQ(escape_html(""), "");
  EXPECT_EQ(escape_html("中文"), "中文");
}

TEST(Text, PercentEncode) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/tmp/My Notes/a.md", "/tmp/My%20Notes/a.md"},
      {"中", "%E4%B8%AD"},
      {"a-b.c_d~e/f", "a-b.c_d~e/f"},
      {"a+b&c=d?e#f%", "a%2Bb%26c%3Dd%3Fe%23f%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

TEST(Text, Decoding) {
  EXPECT_EQ(form_decode("a+b%20c%2B"), "a b c+");
  EXPECT_EQ(percent_decode("a+b%20c"), "a+b c");
  EXPECT_EQ(form_decode("100%"), "100%");
  EXPECT_EQ(form_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(form_decode("%e4%b8%ad"), "中");
}

TEST(Text, InvalidUtf8IsReplaced) {
  EXPECT_EQ(to_valid_utf8("h\xE9llo"), "h\xEF\xBF\xBDllo");
  EXPECT_EQ(to_valid_utf8("\xE4\xB8"), "\xEF\xBF\xBD");             // truncated sequence
  EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(to_valid_utf8("ok 中"), "ok 中");
}

}  // namespace
}  // namespace sorvel
