// The export's PNG writer: stripes compressed apart make one valid image, whatever the split.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/png_stripes.hpp"

namespace sorvel::shell {
namespace {

std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The file's chunks, each checked against its CRC, and its image data inflated (which checks the
// stream's own checksum).
struct DecodedPng {
  std::vector<std::string> chunk_types;
  std::uint32_t width = 0, height = 0;
  std::string rows;
};

DecodedPng decode(const std::string& file) {
  DecodedPng png;
  EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string stream;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::uint32_t length = read_u32(file, at);
    std::string type = file.substr(at + 4, 4);
    std::string data = file.substr(at + 8, length);
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4);
    EXPECT_EQ(read_u32(file, at + 8 + length), crc) << type;
    png.chunk_types.push_back(type);
    if (type == "IHDR") png.width = read_u32(data, 0), png.height = read_u32(data, 4);
    if (type == "IDAT") stream += data;
    at += 12 + length;
  }
  png.rows.resize(std::size_t{png.height} * (1 + png.width * 3) + 1);
  uLongf size = png.rows.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(png.rows.data()), &size,
                       reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
            Z_OK);
  png.rows.resize(size);
  return png;
}

TEST(PngStripes, StripesCompressedApartMakeOneImage) {
  constexpr std::uint32_t kWidth = 3, kHeight = 7;
  // Premultiplied ARGB: opaque colours, and half-transparent black, which lies over white as grey.
  std::vector<std::uint32_t> pixels;
  std::string expected;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    expected.push_back('\0');
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      bool see_through = (x + y) % 3 == 0;
      std::uint32_t r = 10 * y + x, g = 100 + x, b = 200;
      pixels.push_back(see_through ? 0x80000000u : 0xff000000u | r << 16 | g << 8 | b);
      expected.append(see_through ? std::string(3, '\x7f')
                                  : std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)});
    }
  }
  PixelRows image{reinterpret_cast<const unsigned char*>(pixels.data()), kWidth * 4, kWidth, kHeight, true};
  const std::vector<std::vector<std::uint32_t>> splits = {{7}, {3, 4}, {0, 7}, {1, 1, 5}, {2, 2, 2, 1}};
  for (const auto& split : splits) {
    SCOPED_TRACE(::testing::PrintToString(split));
    PngStripes png(kWidth, kHeight);
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < split.size(); ++i) {
      auto stripe = compress_stripe(image.rows_from(first, split[i]), i + 1 == split.size());
      ASSERT_TRUE(stripe.has_value());
      ASSERT_TRUE(png.add(*stripe));
      first += split[i];
    }
    auto file = png.finish();
    ASSERT_TRUE(file.has_value());
    DecodedPng decoded = decode(*file);
    EXPECT_EQ(decoded.width, kWidth);
    EXPECT_EQ(decoded.height, kHeight);
    EXPECT_EQ(decoded.rows, expected);
    EXPECT_EQ(decoded.chunk_types.front(), "IHDR");
    EXPECT_EQ(decoded.chunk_types.back(), "IEND");
  }
}

TEST(PngStripes, AnImageIsNotFinishedBeforeItsLastRowNorGivenMoreRows) {
  std::vector<std::uint32_t> pixels(4, 0xffffffffu);
  PixelRows rows{reinterpret_cast<const unsigned char*>(pixels.data()), 4, 1, 4, false};
  PngStripes png(1, 3);
  auto two = compress_stripe(rows.rows_from(0, 2), false);
  ASSERT_TRUE(two.has_value());
  ASSERT_TRUE(png.add(*two));
  EXPECT_FALSE(png.finish().has_value());
  auto too_many = compress_stripe(rows.rows_from(2, 2), true);
  ASSERT_TRUE(too_many.has_value());
  EXPECT_FALSE(png.add(*too_many));
  EXPECT_EQ(png.rows_left(), 1u);
}

}  // namespace
}  // namespace sorvel::shell
