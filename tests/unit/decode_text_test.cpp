/*
 * Checks how raw file bytes become UTF-8 text, which encoding is reported and whether broken input
 * was replaced. A table of byte strings runs through decode_text one by one, and a second test
 * pins down the guess made for UTF-16 without a mark. Bytes that are neither marked, nor taken for
 * UTF-16, nor valid UTF-8 are read as GB18030.
 */
#include "file/decode_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvel {
namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  // Built from literals with the s suffix, which keeps NUL bytes that a plain C string would end
  // at.
  std::string bytes;
  std::string text;
  std::string_view encoding;
  bool replaced;
};

// Must stand before kCases, which uses it while being initialized in the same file.
const std::string kReplacement = "\xEF\xBF\xBD";

// Some inputs are split into two literals because a hex escape would take a following a as another
// digit. Latin-1 text shows the cost of the fallback: E9 and the l after it form a valid GB18030
// pair, so h, E9, llo becomes h, one Chinese character, lo, with no replacement reported. After a
// bad lead byte, the ASCII that follows is kept.
const Case kCases[] = {
    {"empty", ""s, ""s, "UTF-8", false},
    {"plain UTF-8", "# Tïtle\n"s, "# Tïtle\n"s, "UTF-8", false},
    {"short NUL bytes are not sniffed", "\0\0\0"s, "\0\0\0"s, "UTF-8", false},
    {"UTF-8 mark removed", "\xEF\xBB\xBF# x"s, "# x"s, "UTF-8", false},
    {"UTF-8 mark alone", "\xEF\xBB\xBF"s, ""s, "UTF-8", false},
    {"UTF-8 mark with a broken rest",
     "\xEF\xBB\xBF"
     "a\xFF"s,
     "a" + kReplacement, "UTF-8", true},
    {"UTF-8 mark twice",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "a"s,
     "a"s, "UTF-8", false},
    {"UTF-16LE mark",
     "\xFF\xFE"
     "a\0"s,
     "a"s, "UTF-16LE", false},
    {"UTF-16BE mark", "\xFE\xFF\0a"s, "a"s, "UTF-16BE", false},
    {"UTF-16LE mark alone", "\xFF\xFE"s, ""s, "UTF-16LE", false},
    {"UTF-16 surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"s, "UTF-16LE", false},
    {"UTF-16 unpaired lead surrogate",
     "\xFF\xFE\x00\xD8"
     "a\0"s,
     kReplacement + "a", "UTF-16LE", true},
    {"UTF-16 lone trail surrogate", "\xFE\xFF\xDC\x00\0a"s, kReplacement + "a", "UTF-16BE", true},
    {"UTF-16 odd trailing byte",
     "\xFF\xFE"
     "a\0b"s,
     "a" + kReplacement, "UTF-16LE", true},
    {"unmarked UTF-16LE", "a\0b\0c\0"s, "abc"s, "UTF-16LE", false},
    {"unmarked UTF-16BE", "\0a\0b\0c"s, "abc"s, "UTF-16BE", false},
    {"unmarked UTF-16LE with CJK", "#\0 \0a\0-N"s, "# a中"s, "UTF-16LE", false},
    {"lone lead byte", "\xE9"s, kReplacement, "GB18030", true},
    {"Latin-1 text", "h\xE9llo"s, "h\xE9\x96\x98lo"s, "GB18030", false},
    {"GB18030 two-byte text", "\xD6\xD0\xCE\xC4"s, "中文"s, "GB18030", false},
    {"GB18030 four-byte BMP", "\x81\x30\x81\x30"s, "\xC2\x80"s, "GB18030", false},
    {"GB18030 four-byte astral", "\x90\x30\x81\x30"s, "\xF0\x90\x80\x80"s, "GB18030", false},
    {"GB18030 euro byte", "\x80\xE9\x6C"s, "\xE2\x82\xAC\xE9\x96\x98"s, "GB18030", false},
    {"ASCII after a bad lead is kept", "\xD6(x"s, kReplacement + "(x", "GB18030", true},
    {"digits after a broken four-byte start", "\x81\x30\x20\xD6\xD0"s, kReplacement + "0 中", "GB18030",
     true},
    {"truncated four-byte sequence", "\xD6\xD0\x81\x30\x81"s, "中" + kReplacement, "GB18030", true},
    {"byte FF", "\xD6\xD0\xFF"s, "中" + kReplacement, "GB18030", true},
};

TEST(DecodeText, FollowsTheDecisionOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const DecodeResult result = decode_text(c.bytes);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.encoding, c.encoding);
    EXPECT_EQ(result.had_replacements, c.replaced);
  }
}

TEST(DecodeText, SniffsOnlyTheFirst32Bytes) {
  // Zeros at odd offsets in the first 32 bytes decide, whatever follows.
  std::string bytes;
  // Sixteen pairs fill exactly 32 bytes, so the tail lies wholly outside the part that is sniffed.
  for (int i = 0; i < 16; ++i) bytes += "x\0"s;
  const std::string tail = "plain tail without zeros";
  const DecodeResult le = decode_text(bytes + tail);
  EXPECT_EQ(le.encoding, "UTF-16LE");
  // Three zeros among four odd positions is enough; two is not.
  EXPECT_EQ(decode_text("a\0b\0c\0dx"s).encoding, "UTF-16LE");
  // Zeros stand at offsets 1 and 3 but not at 5 and 7, so the guess fails; the bytes are valid
  // UTF-8 because NUL is allowed there.
  EXPECT_EQ(decode_text("a\0b\0cxdx"s).encoding, "UTF-8");
}

}  // namespace
}  // namespace sorvel
