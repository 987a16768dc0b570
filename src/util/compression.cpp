#include "util/compression.hpp"

#include <zlib.h>
#include <zstd.h>

#include <memory>
#include <new>

namespace sorvel {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // +16 asks zlib for a gzip header and trailer
constexpr int kGzipMemoryLevel = 9;
// Near the top of Zstandard's levels: decompression is as fast as at any level, and the build
// pays a few seconds once for files some per cent smaller.
constexpr int kEmbeddedLevel = 19;
// Zstandard's fastest standard level, for memory compressed on a request's path: several hundred
// MB/s, and still a tenth of the size for HTML.
constexpr int kFastLevel = 1;

// One decompression context per thread, kept: making one allocates some 100 KB, and touching fresh
// memory costs more than the decompression itself.
ZSTD_DCtx& thread_decompression_context() {
  struct Free {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
  };
  thread_local const std::unique_ptr<ZSTD_DCtx, Free> context(ZSTD_createDCtx());
  if (!context) throw std::bad_alloc();
  return *context;
}

std::string zstd_compress_at(std::string_view data, int level) {
  const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!context) throw std::bad_alloc();
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
  // Damaged bytes then fail to decompress instead of reading as other bytes.
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t size = ZSTD_compress2(context.get(), out.data(), out.size(), data.data(), data.size());
  if (ZSTD_isError(size)) throw std::bad_alloc();  // the bound holds any input: only memory can fail
  out.resize(size);
  out.shrink_to_fit();
  return out;
}

}  // namespace

std::string gzip_fast(std::string_view data) {
  z_stream zs{};
  // The parameters are constants, so only memory can be short here.
  if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, kGzipWindowBits, kGzipMemoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK)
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

std::string zstd_compress(std::string_view data) {
  return zstd_compress_at(data, kEmbeddedLevel);
}

std::string zstd_compress_fast(std::string_view data) {
  return zstd_compress_at(data, kFastLevel);
}

bool zstd_decompress(std::string_view compressed, std::string& out, std::size_t expected_size) {
  out.clear();
  // The frame states its size; one that claims another is not the file expected.
  if (ZSTD_getFrameContentSize(compressed.data(), compressed.size()) != expected_size) return false;
  bool ok = false;
  // Written straight into the string: zero-filling it would write it twice.
  // The size handed to the operation is libstdc++ 12's capacity, not the size asked for.
  out.resize_and_overwrite(expected_size, [&](char* buffer, std::size_t) {
    const std::size_t written = ZSTD_decompressDCtx(&thread_decompression_context(), buffer, expected_size,
                                                    compressed.data(), compressed.size());
    ok = !ZSTD_isError(written) && written == expected_size;
    return ok ? expected_size : 0;
  });
  return ok;
}

}  // namespace sorvel
