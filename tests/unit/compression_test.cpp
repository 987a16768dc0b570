/*
 * Checks that zstd compression returns the original bytes, that decompression refuses input that
 * does not match the expected size, and that the embedded table built on it finds files by name.
 * Outputs are prefilled with stale text so that a leftover would show up.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/compression.hpp"
#include "util/embedded_table.hpp"

namespace sorvel {
namespace {

// The fixed seed gives the same bytes on each run. Such data hardly compresses, unlike the
// repetitive text it is tested beside.
std::string random_bytes(std::size_t size) {
  std::mt19937 random(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

TEST(Compression, ZstdRoundTripsAnyBytes) {
  std::string repetitive;
  for (int i = 0; i < 20000; ++i) repetitive += "{\"match\": \"\\\\b(if|else)\\\\b\"},\n";
  for (const std::string& data : {std::string(), std::string("a"), repetitive, random_bytes(300'000)}) {
    const std::string compressed = zstd_compress(data);
    std::string out = "stale";
    ASSERT_TRUE(zstd_decompress(compressed, out, data.size()));
    EXPECT_EQ(out, data);
  }
}

TEST(Compression, ZstdRefusesWhatIsNotTheExpectedFile) {
  const std::string data = random_bytes(5000);
  const std::string compressed = zstd_compress(data);
  struct Case {
    const char* what;
    std::string compressed;
    std::size_t size;
  };
  // Each case breaks one thing. The damaged one passes the length 8 explicitly because its
  // replacement bytes contain NULs. The empty one shows that zero input bytes are refused even for
  // an expected size of 0, although a compressed empty string round-trips.
  const Case cases[] = {
      {"another size", compressed, data.size() + 1},
      {"truncated", compressed.substr(0, compressed.size() - 10), data.size()},
      {"damaged",
       std::string(compressed).replace(compressed.size() / 2, 8, "\xff\x00\xff\x00\xff\x00\xff\x00", 8),
       data.size()},
      {"not zstd", "plain text, not a frame", data.size()},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EXPECT_FALSE(zstd_decompress(c.compressed, out, c.size)) << c.what;
    // A refusal must also clear the output, so no partial or old data remains.
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(Compression, EmbeddedTableFindsEachFileAndRejectsADamagedOne) {
  const std::string first = "body { color: black; }", second = random_bytes(10000);
  const std::string a = zstd_compress(first), b = zstd_compress(second);
  std::string blob = a + b;
  // Entries give offset, packed size and original size within the joined blob, so b.bin starts
  // where a.css ends.
  const EmbeddedEntry entries[] = {
      {"a.css", 0, a.size(), first.size()},
      {"b.bin", a.size(), b.size(), second.size()},
      {"c.bin", a.size(), b.size(), second.size() - 1},  // a size the frame does not have
  };
  const EmbeddedTable table(reinterpret_cast<const unsigned char*>(blob.data()), entries);
  ASSERT_NE(table.find("a.css"), nullptr);
  EXPECT_EQ(*table.find("a.css"), first);
  ASSERT_NE(table.find("b.bin"), nullptr);
  EXPECT_EQ(*table.find("b.bin"), second);
  EXPECT_EQ(table.find("c.bin"), nullptr);
  EXPECT_EQ(table.find("missing"), nullptr);
  // a.css and b.bin were looked up twice but unpacked once; the failed c.bin adds the third, and
  // the unknown name adds none.
  EXPECT_EQ(table.decompressions(), 3u);  // each once, however often it is asked for
}

}  // namespace
}  // namespace sorvel
