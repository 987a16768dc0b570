#pragma once
// SipHash-1-3: one compression round per block, three finalisation rounds. Used as a fast content
// fingerprint, not as a keyed MAC, so callers normally keep the all-zero key.
#include <cstdint>
#include <span>
#include <string_view>

namespace sorvel {

class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  // Feeds more bytes; the result depends only on the concatenation of everything written.
  void write(std::span<const unsigned char> bytes);
  void write(std::string_view bytes);
  void write_u64_le(std::uint64_t value);

  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // pending bytes, little-endian, fewer than 8
  unsigned tail_len_ = 0;
  std::uint64_t total_len_ = 0;  // only its low byte enters the final block
};

// Fingerprint of a file's raw bytes: SipHash-1-3 with the zero key over the byte count
// (u64 little-endian) followed by the bytes.
std::uint64_t content_hash(std::string_view bytes);

}  // namespace sorvel
