#pragma once
// A PNG written as stripes of rows, each compressed on its own (on a thread of its own, if the
// caller likes) into a piece of the image's one deflate stream: a tall document's image is
// compressed on every core while the web engine paints the next band, and an image taller than
// any single drawing surface can be made from bands captured one after the other.
#include <cstdint>
#include <expected>
#include <string>

namespace sorvel::shell {

// Rows of cairo's 32-bit pixels (native byte order): premultiplied colour laid over white when
// `has_alpha`, else with the top byte unused.
struct PixelRows {
  const unsigned char* data;
  std::size_t stride;
  std::uint32_t width;
  std::uint32_t rows;
  bool has_alpha;

  PixelRows rows_from(std::uint32_t first, std::uint32_t count) const {
    return {data + first * stride, stride, width, count, has_alpha};
  }
};

// One stripe, compressed, with the checksum and length of the bytes it stands for.
struct CompressedStripe {
  std::string deflate;
  unsigned long adler;
  std::size_t length;
  std::uint32_t rows;
};

// `last` ends the image's deflate stream; any other stripe ends on a byte boundary, so that the
// next one can follow it.
std::expected<CompressedStripe, std::string> compress_stripe(const PixelRows& rows, bool last);

// An opaque RGB image of `width` × `height`, its stripes added in order from the top.
class PngStripes {
 public:
  PngStripes(std::uint32_t width, std::uint32_t height);

  std::uint32_t width() const { return width_; }
  std::uint32_t rows_left() const { return rows_left_; }
  // False when the stripe does not fit what is left of the image.
  bool add(const CompressedStripe& stripe);
  // The file once every row is in; nothing before.
  std::expected<std::string, std::string> finish();

 private:
  void add_chunk(std::string_view type, std::string_view data);

  std::uint32_t width_, rows_left_;
  unsigned long adler_;
  std::string bytes_;
};

}  // namespace sorvel::shell
