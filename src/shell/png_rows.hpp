#pragma once
// A PNG written one row at a time into memory, so that an image taller than any single drawing
// surface (about 32 000 px) can be made from bands captured one after the other.
#include <png.h>

#include <cstdint>
#include <span>
#include <string>

namespace sorvel::shell {

class PngRows {
 public:
  // An opaque RGB image of `width` × `height`; `error()` tells when it could not be started.
  PngRows(std::uint32_t width, std::uint32_t height);
  ~PngRows();
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;

  std::uint32_t width() const { return width_; }
  std::uint32_t rows_left() const { return rows_left_; }
  const std::string& error() const { return error_; }

  // One row of cairo's 32-bit pixels (native byte order), premultiplied and laid over white when
  // `has_alpha`, else with the top byte unused.
  bool add_row(std::span<const std::uint32_t> pixels, bool has_alpha);
  // The encoded file once every row is in; empty on failure.
  std::string finish();

 private:
  static void on_error(png_structp png, png_const_charp message);
  static void on_write(png_structp png, png_bytep data, png_size_t length);
  bool write_row(png_bytep row);

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::uint32_t width_, rows_left_;
  std::string bytes_, rgb_, error_;
};

}  // namespace sorvel::shell
