#pragma once
// Numbers as the packed forms write them: in 7-bit groups, low first, the top bit set on all but
// the last.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel::highlight {

inline void append_packed_number(std::string& out, std::size_t value) {
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
  out.push_back(static_cast<char>(value));
}

// Reads numbers and runs of bytes in turn. A read past the end, or of a number beyond 32 bits,
// gives 0 or nothing and leaves the reader failed for good.
class PackedReader {
 public:
  explicit PackedReader(std::string_view data) : data_(data) {}

  std::uint32_t number() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 7) {
      if (pos_ == data_.size()) break;
      const auto byte = static_cast<unsigned char>(data_[pos_++]);
      value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return value;
    }
    ok_ = false;
    return 0;
  }

  std::string_view bytes(std::size_t count) {
    if (count > remaining()) {
      ok_ = false;
      return {};
    }
    pos_ += count;
    return data_.substr(pos_ - count, count);
  }

  bool ok() const { return ok_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  void fail() { ok_ = false; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace sorvel::highlight
