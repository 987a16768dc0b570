/*
 * Tries encodings from the most to the least certain evidence and returns the first that fits.
 * Byte-order marks are cut off before decoding. The zero-byte test must precede UTF-8, because
 * ASCII text in UTF-16, such as 48 00 69 00, is also valid UTF-8.
 */
#include "file/decode_text.hpp"

#include <algorithm>
#include <optional>

#include "file/text_decoders.hpp"

namespace sorvel {

namespace {

// Unmarked UTF-16 of mostly ASCII text has a zero in every other byte; only the start is looked at.
std::optional<TextEncoding> sniff_utf16(std::string_view bytes) {
  // Without this guard an empty input would pass the first test below as 0 >= 0 and count as
  // UTF-16LE.
  if (bytes.size() < 4) return std::nullopt;
  const std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 32));
  std::size_t odd = 0, odd_zeros = 0, even = 0, even_zeros = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const bool zero = head[i] == '\0';
    if (i % 2 == 0) {
      ++even;
      even_zeros += zero;
    } else {
      ++odd;
      odd_zeros += zero;
    }
  }
  // Three quarters must be zero: of 16 odd bytes, 12 are enough (48 >= 48).
  if (4 * odd_zeros >= 3 * odd) return TextEncoding::utf16le;
  if (4 * even_zeros >= 3 * even) return TextEncoding::utf16be;
  return std::nullopt;
}

DecodeResult labelled(DecodedText decoded, std::string_view label) {
  return {std::move(decoded.text), label, decoded.had_replacements};
}

}  // namespace

DecodeResult decode_text(std::string_view bytes) {
  if (bytes.size() > 2 && bytes.starts_with("\xEF\xBB\xBF"))
    return labelled(decode_with_bom_sniffing(bytes.substr(3), TextEncoding::utf8), "UTF-8");
  if (bytes.starts_with("\xFF\xFE"))
    return labelled(decode_with_bom_sniffing(bytes.substr(2), TextEncoding::utf16le), "UTF-16LE");
  if (bytes.starts_with("\xFE\xFF"))
    return labelled(decode_with_bom_sniffing(bytes.substr(2), TextEncoding::utf16be), "UTF-16BE");
  if (auto utf16 = sniff_utf16(bytes))
    return labelled(decode_with_bom_sniffing(bytes, *utf16),
                    *utf16 == TextEncoding::utf16le ? "UTF-16LE" : "UTF-16BE");
  DecodedText utf8 = decode_utf8(bytes);
  // A replacement means the bytes were not valid UTF-8, so this result is dropped and the original
  // bytes are decoded again.
  if (!utf8.had_replacements) return labelled(std::move(utf8), "UTF-8");
  return labelled(decode_gb18030(bytes), "GB18030");
}

}  // namespace sorvel
