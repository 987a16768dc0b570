#include "util/compression.hpp"

#include <zlib.h>

#include <new>

namespace sorvel {
namespace {

constexpr int raw_window_bits = -15;
constexpr int gzip_window_bits = 15 + 16;  // +16 asks zlib for a gzip header and trailer
constexpr int memory_level = 9;

std::string deflate_with(std::string_view data, int level, int window_bits) {
  z_stream zs{};
  // The parameters are constants, so only memory can be short here.
  if (deflateInit2(&zs, level, Z_DEFLATED, window_bits, memory_level, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);  // cannot run short: the output holds deflateBound bytes
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

std::string deflate_raw(std::string_view data) {
  return deflate_with(data, Z_BEST_COMPRESSION, raw_window_bits);
}

std::string gzip_fast(std::string_view data) {
  return deflate_with(data, Z_BEST_SPEED, gzip_window_bits);
}

bool inflate_raw(std::string_view compressed, std::string& out, std::size_t expected_size) {
  z_stream zs{};
  if (inflateInit2(&zs, raw_window_bits) != Z_OK) return false;
  out.assign(expected_size, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  bool ok = rc == Z_STREAM_END && zs.total_out == expected_size;
  inflateEnd(&zs);
  if (!ok) out.clear();
  return ok;
}

}  // namespace sorvel
