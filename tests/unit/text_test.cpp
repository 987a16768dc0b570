/*
 * Pins down the text helpers byte by byte: HTML escaping, percent encoding and decoding, UTF-8
 * repair and JSON string output. Expected values are mostly written out by hand; the JSON test
 * compares with the JSON library instead, and the escaping test builds its expectation from the
 * position of the one special character.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "util/json_text.hpp"
#include "util/text.hpp"

namespace sorvel {
namespace {

TEST(Text, EscapeHtmlKeepsSingleQuotes) {
  EXPECT_EQ(escape_html(R"(<a href="x">'&'</a>)"), "&lt;a href=&quot;x&quot;&gt;'&amp;'&lt;/a&gt;");
  EXPECT_EQ(escape_html(""), "");
  EXPECT_EQ(escape_html("中文"), "中文");
}

TEST(Text, EscapingFindsEveryCharacterWhereverItStands) {
  // Long texts are scanned in blocks: a character to escape at each place in and between blocks.
  for (std::size_t length : {1u, 15u, 16u, 17u, 40u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char c : std::string_view("&<>\"'")) {
        std::string text(length, 'x');
        text[at] = c;
        std::string entity = c == '&'   ? "&amp;"
                             : c == '<' ? "&lt;"
                             : c == '>' ? "&gt;"
                             : c == '"' ? "&quot;"
                                        : "'";
        EXPECT_EQ(escape_html(text), text.substr(0, at) + entity + text.substr(at + 1))
            << length << " " << at;
        std::string code;
        append_escaped_code(code, text);
        // The two functions differ in the single quote alone, so the entity is changed here, after
        // the escape_html check has used the plain quote.
        if (c == '\'') entity = "&#39;";
        EXPECT_EQ(code, text.substr(0, at) + entity + text.substr(at + 1)) << length << " " << at;
      }
    }
  }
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
  // A plus is turned into a space before escapes are decoded, so %2B still yields a real plus.
  // Incomplete or non-hex escapes pass through unchanged.
  EXPECT_EQ(form_decode("a+b%20c%2B"), "a b c+");
  EXPECT_EQ(percent_decode("a+b%20c"), "a+b c");
  EXPECT_EQ(form_decode("100%"), "100%");
  EXPECT_EQ(form_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(form_decode("%e4%b8%ad"), "中");
}

TEST(Text, InvalidUtf8IsReplaced) {
  // E9 announces a three-byte sequence but an ordinary letter follows, so that one byte is
  // replaced and the letter survives.
  EXPECT_EQ(to_valid_utf8("h\xE9llo"), "h\xEF\xBF\xBDllo");
  EXPECT_EQ(to_valid_utf8("\xE4\xB8"), "\xEF\xBF\xBD");             // truncated sequence
  EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(to_valid_utf8("ok 中"), "ok 中");
  // Past the word-at-a-time ASCII scan, and with text after the fault.
  EXPECT_EQ(to_valid_utf8("0123456789abcdef\xC3\x28 tail 0123456789"),
            "0123456789abcdef\xEF\xBF\xBD( tail 0123456789");
  // Eight ASCII bytes, a four-byte emoji and two letters make 14; the scan stops at FF.
  EXPECT_EQ(valid_utf8_prefix_length("abcdefgh\xF0\x9F\x98\x80ij\xFFk"), 14u);
  EXPECT_EQ(valid_utf8_prefix_length("\xF4\x90\x80\x80"), 0u);  // above U+10FFFF
}

TEST(Text, JsonStringsAreWrittenAsTheJsonLibraryWritesThem) {
  using namespace std::string_literals;
  // The s suffix keeps the text behind the zero byte, which a plain literal would lose on
  // conversion.
  const std::string texts[] = {
      "",
      "plain words and 中文 and emoji \xF0\x9F\x98\x80",
      "quote \" backslash \\ slash / tab \t newline \n return \r",
      "\b\f\x01\x1F\x7F"s + "\0 nul"s,
      "<p class=\"x\">long enough to cross several eight-byte words</p>\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, nlohmann::json(text).dump());
  }
  std::string out = "[";
  // Checked against a literal because the library's dump throws on invalid UTF-8 by default. The
  // bracket already in the output must survive, as the function appends.
  append_json_string(out, "bad \xE9 byte");
  EXPECT_EQ(out, "[\"bad \xEF\xBF\xBD byte\"");
}

}  // namespace
}  // namespace sorvel
