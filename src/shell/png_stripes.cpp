#include "shell/png_stripes.hpp"

#include <zlib.h>

#include <array>

namespace sorvel::shell {

namespace {

// A document's image is mostly flat colour: without row filters and at a low level it packs
// nearly as small as it can, in a fraction of the time the defaults take on a tall page.
constexpr int kCompressionLevel = 3;
// The deflate stream's header: a 32 KiB window, a fast level (informative only), no dictionary.
constexpr std::array<char, 2> kStreamHeader = {0x78, 0x5e};
constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t kOutputStep = 64 * 1024;

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Deflates `input` onto the end of `out`.
bool deflate_into(z_stream& stream, std::string& out, const unsigned char* input, std::size_t size, int flush) {
  std::array<unsigned char, kOutputStep> buffer;
  stream.next_in = const_cast<unsigned char*>(input);
  stream.avail_in = static_cast<uInt>(size);
  do {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    if (deflate(&stream, flush) == Z_STREAM_ERROR) return false;
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
  } while (stream.avail_out == 0);
  return true;
}

}  // namespace

std::expected<CompressedStripe, std::string> compress_stripe(const PixelRows& rows, bool last) {
  z_stream stream{};
  if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::unexpected("PNG 编码器无法启动");
  CompressedStripe stripe{{}, adler32(0, nullptr, 0), 0, rows.rows};
  // Each row: the filter type (none), then RGB.
  std::string row(1 + std::size_t{rows.width} * 3, '\0');
  bool ok = true;
  for (std::uint32_t y = 0; y < rows.rows && ok; ++y) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(rows.data + y * rows.stride);
    auto* out = reinterpret_cast<unsigned char*>(row.data() + 1);
    for (std::uint32_t x = 0; x < rows.width; ++x) {
      std::uint32_t pixel = pixels[x];
      // Premultiplied colour over white: c + (255 - alpha).
      unsigned blank = rows.has_alpha ? 255 - (pixel >> 24) : 0;
      *out++ = static_cast<unsigned char>(((pixel >> 16) & 0xff) + blank);
      *out++ = static_cast<unsigned char>(((pixel >> 8) & 0xff) + blank);
      *out++ = static_cast<unsigned char>((pixel & 0xff) + blank);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(row.data());
    stripe.adler = adler32(stripe.adler, bytes, static_cast<uInt>(row.size()));
    stripe.length += row.size();
    ok = deflate_into(stream, stripe.deflate, bytes, row.size(), Z_NO_FLUSH);
  }
  ok = ok && deflate_into(stream, stripe.deflate, nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
  deflateEnd(&stream);
  if (!ok) return std::unexpected("PNG 编码失败：压缩出错");
  return stripe;
}

PngStripes::PngStripes(std::uint32_t width, std::uint32_t height)
    : width_(width), rows_left_(height), adler_(adler32(0, nullptr, 0)) {
  bytes_.append(kSignature);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header.append({8, 2, 0, 0, 0});  // 8-bit RGB, deflate, adaptive filtering, no interlace
  add_chunk("IHDR", header);
  add_chunk("IDAT", std::string_view(kStreamHeader.data(), kStreamHeader.size()));
}

void PngStripes::add_chunk(std::string_view type, std::string_view data) {
  put_u32(bytes_, static_cast<std::uint32_t>(data.size()));
  std::size_t start = bytes_.size();
  bytes_.append(type).append(data);
  put_u32(bytes_, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes_.data() + start),
                                                    static_cast<uInt>(bytes_.size() - start))));
}

bool PngStripes::add(const CompressedStripe& stripe) {
  if (stripe.rows > rows_left_) return false;
  add_chunk("IDAT", stripe.deflate);
  adler_ = adler32_combine(adler_, stripe.adler, static_cast<z_off_t>(stripe.length));
  rows_left_ -= stripe.rows;
  return true;
}

std::expected<std::string, std::string> PngStripes::finish() {
  if (rows_left_ != 0) return std::unexpected("PNG 编码失败：图像未写完");
  std::string trailer;
  put_u32(trailer, static_cast<std::uint32_t>(adler_));
  add_chunk("IDAT", trailer);
  add_chunk("IEND", {});
  return std::move(bytes_);
}

}  // namespace sorvel::shell
