// The standard's gb18030 decoder: its byte-level state machine (error recovery, the single-byte
// euro sign, ASCII bytes given back after a bad sequence) with the two index tables filled once
// from ICU's GB18030 converter.
#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>

#include "file/text_decoders.hpp"

namespace sorvel {

namespace {

constexpr std::size_t kTwoBytePointers = 126 * 190;
constexpr std::uint32_t kBmpFourBytePointers = 39420;

struct Gb18030Index {
  std::array<char16_t, kTwoBytePointers> two_byte{};           // 0: no code point
  std::array<char16_t, kBmpFourBytePointers> four_byte_bmp{};  // 0: no code point
};

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// One BMP code point for a complete byte sequence, or 0 when ICU does not map it.
char16_t convert_one(UConverter* conv, const char* bytes, int length) {
  UErrorCode err = U_ZERO_ERROR;
  UChar out[4];
  ucnv_resetToUnicode(conv);
  const int32_t n = ucnv_toUChars(conv, out, 4, bytes, length, &err);
  if (U_FAILURE(err) || n != 1) return 0;
  return static_cast<char16_t>(out[0]);
}

Gb18030Index build_index() {
  Gb18030Index index;
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open("GB18030", &err));
  if (U_FAILURE(err)) return index;
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  for (std::size_t pointer = 0; pointer < kTwoBytePointers; ++pointer) {
    const unsigned lead = 0x81 + static_cast<unsigned>(pointer / 190);
    const unsigned trail_offset = static_cast<unsigned>(pointer % 190);
    const unsigned trail = trail_offset + (trail_offset < 0x3F ? 0x40 : 0x41);
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    index.two_byte[pointer] = convert_one(conv.get(), bytes, 2);
  }
  for (std::uint32_t pointer = 0; pointer < kBmpFourBytePointers; ++pointer) {
    const char bytes[4] = {
        static_cast<char>(0x81 + pointer / 12600), static_cast<char>(0x30 + pointer / 1260 % 10),
        static_cast<char>(0x81 + pointer / 10 % 126), static_cast<char>(0x30 + pointer % 10)};
    index.four_byte_bmp[pointer] = convert_one(conv.get(), bytes, 4);
  }
  return index;
}

const Gb18030Index& gb18030_index() {
  static const auto index = std::make_unique<Gb18030Index>(build_index());
  return *index;
}

// The ranges lookup of a four-byte pointer; 0 when the pointer has no code point.
char32_t four_byte_code_point(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer == 7457) return 0xE7C7;
  if (pointer >= 189000) return 0x10000 + pointer - 189000;
  return gb18030_index().four_byte_bmp[pointer];
}

// The decoder's input queue: the bytes, plus up to three bytes given back to its front.
class ByteQueue {
 public:
  explicit ByteQueue(std::string_view bytes)
      : bytes_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

  bool next(unsigned& byte) {
    if (given_back_ != 0) {
      byte = back_[--given_back_];
      return true;
    }
    if (pos_ == size_) return false;
    byte = bytes_[pos_++];
    return true;
  }

  // Puts bytes back in front of the queue so that `bytes[0]` comes out first.
  void give_back(std::initializer_list<unsigned> bytes) {
    for (auto it = std::rbegin(bytes); it != std::rend(bytes); ++it) back_[given_back_++] = *it;
  }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::array<unsigned, 8> back_{};  // a stack: the last pushed byte is read first
  std::size_t given_back_ = 0;
};

}  // namespace

DecodedText decode_gb18030(std::string_view bytes) {
  DecodedText out;
  out.text.reserve(bytes.size() + bytes.size() / 2);
  auto emit = [&](char32_t cp) {
    if (cp == 0) {
      append_utf8(out.text, 0xFFFD);
      out.had_replacements = true;
    } else {
      append_utf8(out.text, cp);
    }
  };
  const Gb18030Index& index = gb18030_index();
  ByteQueue queue(bytes);
  unsigned first = 0, second = 0, third = 0, byte = 0;
  while (queue.next(byte)) {
    if (third != 0) {
      if (byte < 0x30 || byte > 0x39) {
        queue.give_back({second, third, byte});
        emit(0);
      } else {
        emit(four_byte_code_point((first - 0x81) * 12600 + (second - 0x30) * 1260 + (third - 0x81) * 10 +
                                  byte - 0x30));
      }
      first = second = third = 0;
    } else if (second != 0) {
      if (byte >= 0x81 && byte <= 0xFE) {
        third = byte;
      } else {
        queue.give_back({second, byte});
        first = second = 0;
        emit(0);
      }
    } else if (first != 0) {
      if (byte >= 0x30 && byte <= 0x39) {
        second = byte;
        continue;
      }
      const unsigned lead = std::exchange(first, 0);
      char32_t cp = 0;
      if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE))
        cp = index.two_byte[(lead - 0x81) * 190 + byte - (byte < 0x7F ? 0x40 : 0x41)];
      if (cp == 0 && byte < 0x80) queue.give_back({byte});
      emit(cp);
    } else if (byte < 0x80) {
      out.text.push_back(static_cast<char>(byte));
    } else if (byte == 0x80) {
      emit(0x20AC);
    } else if (byte <= 0xFE) {
      first = byte;
    } else {
      emit(0);
    }
  }
  if (first != 0 || second != 0 || third != 0) emit(0);  // truncated sequence at the end
  return out;
}

}  // namespace sorvel
