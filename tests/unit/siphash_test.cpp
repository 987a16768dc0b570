/*
 * Checks a streaming hasher against fixed outputs, then against itself, and finally uses it to pin
 * down content_hash. The last two tests take the hasher's own results as their reference, so they
 * show consistency and lean on the vector test for correct absolute values. When several tests
 * fail together, start with the vectors.
 */
#include "util/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sorvel {
namespace {

// Messages 00 01 02 ... of the given length under the all-zero key, from the reference
// implementation's SipHash-1-3 output.
struct Vector {
  std::size_t length;
  std::uint64_t expected;
};
// The lengths fall around multiples of eight, the word size SipHash consumes: 7 leaves seven bytes
// for the final word, 8 leaves none and 9 leaves one.
constexpr Vector kZeroKeyVectors[] = {
    {0, 0xd1fba762150c532cULL},  {1, 0x68a914128e01e473ULL},  {2, 0x010bac45c41e3669ULL},
    {3, 0x4d4c9a4a8ef6e0adULL},  {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL},
    {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
    {17, 0x4883c49a2c009c1dULL}, {31, 0x169739443111d49bULL}, {32, 0x31ef8061c910629bULL},
    {48, 0xfe1f2445ba50237fULL}, {62, 0xa5c708712b617164ULL}, {63, 0x385d3e39e5f37359ULL},
};

std::string counting_message(std::size_t length) {
  std::string message;
  for (std::size_t i = 0; i < length; ++i) message.push_back(static_cast<char>(i));
  return message;
}

TEST(SipHash13, MatchesReferenceVectors) {
  for (const auto& v : kZeroKeyVectors) {
    SipHasher13 hasher;
    hasher.write(counting_message(v.length));
    EXPECT_EQ(hasher.finish(), v.expected) << "length " << v.length;
  }
}

TEST(SipHash13, ResultDependsOnlyOnTheConcatenatedInput) {
  const std::string message = counting_message(63);
  SipHasher13 whole;
  whole.write(message);
  // The split runs 0, 5, ... 60. At 0 the first piece is empty; at 60 the middle piece takes bytes
  // 60 to 62 and the last is empty. Each pass calls whole.finish() again, so finish must give the
  // same value when repeated.
  for (std::size_t split = 0; split <= message.size(); split += 5) {
    SipHasher13 pieces;
    pieces.write(std::string_view(message).substr(0, split));
    pieces.write(std::string_view(message).substr(split, 3));
    pieces.write(std::string_view(message).substr(std::min(message.size(), split + 3)));
    EXPECT_EQ(pieces.finish(), whole.finish()) << "split at " << split;
  }
}

TEST(ContentHash, IsTheLengthPrefixedHashOfTheBytes) {
  const std::string bytes = "# Title\n\nsome text";
  std::string prefixed;
  // Eight bytes, lowest first: the text is 18 bytes long, so the prefix is 0x12 followed by seven
  // zeros.
  for (int i = 0; i < 8; ++i) prefixed.push_back(static_cast<char>(bytes.size() >> (8 * i)));
  prefixed += bytes;
  SipHasher13 reference;
  reference.write(prefixed);
  EXPECT_EQ(content_hash(bytes), reference.finish());
  EXPECT_NE(content_hash("a"), content_hash("b"));
  EXPECT_NE(content_hash(""), content_hash(std::string(1, '\0')));
}

}  // namespace
}  // namespace sorvel
