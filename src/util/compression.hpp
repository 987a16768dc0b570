#pragma once
// The two compressions we use: Zstandard for the files built into the executable, which must open
// fast at first use, and for large renderings kept aside; gzip, which every browser reads, for HTTP
// answers.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorvel {

// A Zstandard frame at a high level: made once, at build time, and decompressed many times.
std::string zstd_compress(std::string_view data);
// A Zstandard frame at its fastest level, for data kept in memory a while.
std::string zstd_compress_fast(std::string_view data);
// False, with `out` empty, unless `compressed` is one frame of exactly `expected_size` bytes.
bool zstd_decompress(std::string_view compressed, std::string& out, std::size_t expected_size);

// A gzip member at the fastest level: made on a request's path, so speed beats the last byte.
std::string gzip_fast(std::string_view data);

}  // namespace sorvel
