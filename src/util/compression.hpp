#pragma once
// zlib's DEFLATE in the two framings we use: raw for the embedded files, gzip for HTTP answers.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorvel {

// Raw DEFLATE (no header) at the best compression; for build-time embedding.
std::string deflate_raw(std::string_view data);
// False, with `out` empty, unless `compressed` inflates to exactly `expected_size` bytes.
bool inflate_raw(std::string_view compressed, std::string& out, std::size_t expected_size);

// A gzip member at the fastest level: made on a request's path, so speed beats the last byte.
std::string gzip_fast(std::string_view data);

}  // namespace sorvel
