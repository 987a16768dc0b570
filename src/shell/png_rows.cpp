#include "shell/png_rows.hpp"

#include <csetjmp>
#include <utility>

namespace sorvel::shell {

namespace {

// A document's image is mostly flat colour: without row filters and at a low level it packs
// nearly as small as it can, in a fraction of the time the defaults take on a tall page.
constexpr int kCompressionLevel = 3;

}  // namespace

PngRows::PngRows(std::uint32_t width, std::uint32_t height) : width_(width), rows_left_(height) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, nullptr);
  if (png_) info_ = png_create_info_struct(png_);
  if (!png_ || !info_) {
    error_ = "PNG 编码器无法启动";
    return;
  }
  // libpng reports errors by jumping here; nothing on this frame needs unwinding.
  if (setjmp(png_jmpbuf(png_))) return;
  png_set_write_fn(png_, this, on_write, nullptr);
  png_set_compression_level(png_, kCompressionLevel);
  png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png_, info_, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png_, info_);
  rgb_.resize(std::size_t{width} * 3);
}

PngRows::~PngRows() {
  if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
}

void PngRows::on_error(png_structp png, png_const_charp message) {
  auto* self = static_cast<PngRows*>(png_get_error_ptr(png));
  if (self->error_.empty()) self->error_ = std::string("PNG 编码失败：") + message;
  png_longjmp(png, 1);
}

void PngRows::on_write(png_structp png, png_bytep data, png_size_t length) {
  static_cast<PngRows*>(png_get_io_ptr(png))->bytes_.append(reinterpret_cast<const char*>(data), length);
}

bool PngRows::write_row(png_bytep row) {
  if (setjmp(png_jmpbuf(png_))) return false;
  png_write_row(png_, row);
  return true;
}

bool PngRows::add_row(std::span<const std::uint32_t> pixels, bool has_alpha) {
  if (!error_.empty()) return false;
  if (rows_left_ == 0 || pixels.size() != width_) {
    error_ = "PNG 编码失败：行数或宽度不符";
    return false;
  }
  auto* out = reinterpret_cast<unsigned char*>(rgb_.data());
  for (std::uint32_t pixel : pixels) {
    // Premultiplied colour over white: c + (255 - alpha).
    unsigned blank = has_alpha ? 255 - (pixel >> 24) : 0;
    *out++ = static_cast<unsigned char>(((pixel >> 16) & 0xff) + blank);
    *out++ = static_cast<unsigned char>(((pixel >> 8) & 0xff) + blank);
    *out++ = static_cast<unsigned char>((pixel & 0xff) + blank);
  }
  if (!write_row(reinterpret_cast<png_bytep>(rgb_.data()))) return false;
  --rows_left_;
  return true;
}

std::string PngRows::finish() {
  if (!error_.empty()) return {};
  if (rows_left_ != 0) {
    error_ = "PNG 编码失败：图像未写完";
    return {};
  }
  if (setjmp(png_jmpbuf(png_))) return {};
  png_write_end(png_, info_);
  return std::move(bytes_);
}

}  // namespace sorvel::shell
