/*
 * Computes a 64-bit SipHash-1-3 piece by piece. Writing fills up a pending partial block,
 * compresses whole blocks straight from the input and keeps the rest for the next write. Finishing
 * works on copies of the state, so writing may go on afterwards.
 */
#include "util/siphash.hpp"

#include <bit>
#include <cstring>

namespace sorvel {

namespace {

// Holds references, so one round function serves both the hasher's members and the local copies
// made when finishing.
struct State {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

std::uint64_t load_le(const unsigned char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, 8);
  // Keeps the hash the same on machines of either byte order.
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  return value;
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t m) {
  v3_ ^= m;
  State{v0_, v1_, v2_, v3_}.round();
  v0_ ^= m;
}

void SipHasher13::write(std::span<const unsigned char> bytes) {
  total_len_ += bytes.size();
  const unsigned char* p = bytes.data();
  std::size_t n = bytes.size();
  // Ends with the pending block empty or the input used up, so the loop over whole blocks starts
  // on a block boundary.
  while (tail_len_ != 0 && n != 0) {  // complete a partial block first
    tail_ |= std::uint64_t{*p++} << (8 * tail_len_);
    --n;
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  for (; n >= 8; p += 8, n -= 8) compress(load_le(p));
  // At most seven bytes are left, placed from the low end up: the third is shifted by 16.
  for (; n != 0; --n) tail_ |= std::uint64_t{*p++} << (8 * tail_len_++);
}

void SipHasher13::write(std::string_view bytes) {
  write(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

void SipHasher13::write_u64_le(std::uint64_t value) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  write(std::span<const unsigned char>(bytes));
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  State s{v0, v1, v2, v3};
  // The length modulo 256 takes the top byte, and the seven pending bytes at most fit below it.
  // After 11 bytes that is 11 on top and 3 pending bytes.
  const std::uint64_t last = (total_len_ << 56) | tail_;
  v3 ^= last;
  s.round();
  v0 ^= last;
  v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t content_hash(std::string_view bytes) {
  SipHasher13 hasher;
  hasher.write_u64_le(bytes.size());
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace sorvel
