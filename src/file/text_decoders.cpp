/*
 * Turns raw bytes into UTF-8 text and notes whether anything had to be replaced.
 * decode_with_bom_sniffing picks one decoder and hands it the bytes after any mark; decode_utf16
 * builds its output through append_utf8, while decode_utf8 leaves the repair to to_valid_utf8.
 */
#include "file/text_decoders.hpp"

#include <utility>

#include "util/text.hpp"

namespace sorvel {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

}  // namespace

// Does not check `cp`: callers must keep surrogates and values above 0x10FFFF out. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

DecodedText decode_with_bom_sniffing(std::string_view bytes, TextEncoding encoding) {
  // The decoders do not look for a mark themselves, so a second one right after the first stays in
  // the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) return decode_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
  switch (encoding) {
    case TextEncoding::utf8:
      return decode_utf8(bytes);
    case TextEncoding::utf16le:
      return decode_utf16(bytes, false);
    case TextEncoding::utf16be:
      return decode_utf16(bytes, true);
    case TextEncoding::gb18030:
      return decode_gb18030(bytes);
  }
  return decode_utf8(bytes);
}

DecodedText decode_utf8(std::string_view bytes) {
  // Replacement follows the "maximal subpart" rule, which is what the standard's decoder does;
  // the output differs from the input exactly when something was replaced.
  DecodedText out{to_valid_utf8(bytes), false};
  // A U+FFFD already encoded in the input comes through unchanged and does not count as a
  // replacement.
  out.had_replacements = out.text != bytes;
  return out;
}

DecodedText decode_utf16(std::string_view bytes, bool big_endian) {
  DecodedText out;
  // A two-byte unit grows to at most three bytes of UTF-8, and a four-byte surrogate pair stays at
  // four.
  out.text.reserve(bytes.size() + bytes.size() / 2);
  auto emit_replacement = [&] {
    append_utf8(out.text, kReplacementCharacter);
    out.had_replacements = true;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  char16_t lead_surrogate = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned char b0 = p[2 * i], b1 = p[2 * i + 1];
    const char16_t unit =
        big_endian ? static_cast<char16_t>(b0 << 8 | b1) : static_cast<char16_t>(b1 << 8 | b0);
    if (lead_surrogate != 0) {
      // Cleared whether or not the pair completes, so one lead is never used twice.
      const char16_t lead = std::exchange(lead_surrogate, 0);
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        append_utf8(out.text, 0x10000 + ((char32_t{lead} - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      // D800 0041 thus gives U+FFFD and then "A", so a broken pair does not swallow the character
      // after it.
      emit_replacement();  // the unit itself is looked at again below
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      emit_replacement();
    } else {
      append_utf8(out.text, unit);
    }
  }
  // An unpaired lead surrogate and an odd trailing byte at the end give one replacement together.
  if (lead_surrogate != 0 || bytes.size() % 2 != 0) emit_replacement();
  return out;
}

}  // namespace sorvel
