#pragma once
#include <string>
#include <string_view>

namespace sorvel {

struct DecodeResult {
  std::string text;           // UTF-8, without a byte-order mark
  std::string_view encoding;  // "UTF-8", "UTF-16LE", "UTF-16BE" or "GB18030"
  bool had_replacements = false;
};

// Guesses the encoding of a file's bytes and decodes them: byte-order marks first, then
// zero-byte sniffing for unmarked UTF-16, then UTF-8, and GB18030 for everything else.
DecodeResult decode_text(std::string_view bytes);

}  // namespace sorvel
