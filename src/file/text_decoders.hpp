#pragma once
// Decoders that follow the WHATWG Encoding Standard: malformed input becomes U+FFFD and is
// reported, never refused.
#include <string>
#include <string_view>

namespace sorvel {

enum class TextEncoding { utf8, utf16le, utf16be, gb18030 };

struct DecodedText {
  std::string text;  // UTF-8
  bool had_replacements = false;
};

// The standard's "decode": a byte-order mark at the start of `bytes` is removed and picks the
// decoder; otherwise `encoding` is used.
DecodedText decode_with_bom_sniffing(std::string_view bytes, TextEncoding encoding);

DecodedText decode_utf8(std::string_view bytes);
DecodedText decode_utf16(std::string_view bytes, bool big_endian);
DecodedText decode_gb18030(std::string_view bytes);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace sorvel
